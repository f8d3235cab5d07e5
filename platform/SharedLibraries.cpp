/*
 * Thin wrappers over the dynamic loader; the handles they open are not closed here.
 */
#include "platform/SharedLibraries.h"

#include <dlfcn.h>

void* openSharedLibrary(const char* name)
{
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* sharedLibrarySymbol(void* library, const char* name)
{
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void keepModuleLoaded(const void* address)
{
    Dl_info self{};
    // RTLD_NOLOAD loads nothing new; it only lets RTLD_NODELETE be added to the module already
    // present.
    if (::dladdr(address, &self) != 0 && self.dli_fname != nullptr)
        ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
