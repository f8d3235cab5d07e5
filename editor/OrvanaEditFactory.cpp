// The editor's side of the plug-in class: the core makes its editor and reaches
// it through these, without naming OrvanaEdit.
#include <new>

#include "core/Orvana.h"
#include "editor/OrvanaEdit.h"

AEffEditor* createOrvanaEditor(AudioEffect* instance)
{
    return new (std::nothrow) OrvanaEdit(instance);
}

OrvanaEdit* Orvana::getOVEditor()
{
    return dynamic_cast<OrvanaEdit*>(editor);
}
