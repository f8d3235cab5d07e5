/*
 * Keeps the records of a preset in memory and the rules that bound its names and texts. Texts are
 * copied into the records, while added pairs and patches are taken over by pointer and freed with
 * their container. The getters by position share one bounds check and give null outside the list.
 * Attribute words are split, then checked for size, duplicates and count before one is stored.
 */
#include "presets/CPreset.h"

#include "presets/CCPFileIO.h"

#include <cstring>

namespace {

// The list keeps ownership, so the pointer is good only until its element is destroyed.
template <typename T>
T* elementAt(const std::vector<std::unique_ptr<T>>& list, int n)
{
    return n >= 0 && static_cast<size_t>(n) < list.size() ? list[static_cast<size_t>(n)].get() : nullptr;
}

int setBoundedText(std::string& field, const char* text, size_t limit)
{
    if (text == nullptr || std::strlen(text) > limit)
        return -1;
    field = text;
    return 0;
}

}  // namespace

std::string LibraryName(const char* name)
{
    // strnlen reads no further than the limit, so a name field filled to its end without a
    // terminating zero is still read within bounds.
    return std::string(name, strnlen(name, kMaxLibraryNameLength));
}

std::string UniqueLibraryName(const char* requested, const std::function<bool(const char*)>& taken)
{
    const bool empty = requested[0] == '\0';
    const std::string stem = empty ? std::string(CCPFileIO::DEFAULT_NAME) : LibraryName(requested);
    if (!empty && !taken(stem.c_str()))
        return stem;
    // The number takes the place of the stem's tail: a 23-byte stem with suffix 10 keeps 21 bytes.
    // The loop ends only when taken returns false.
    for (unsigned suffix = 0;; ++suffix) {
        const std::string number = std::to_string(suffix);
        const std::string candidate = stem.substr(0, kMaxLibraryNameLength - number.size()) + number;
        if (!taken(candidate.c_str()))
            return candidate;
    }
}

int CParam::SetID(const char* id)
{
    return setBoundedText(mId, id, kMaxText);
}

int CParam::SetValue(const char* value)
{
    return setBoundedText(mValue, value, kMaxText);
}

void CAttribut::SetAttr(const char* attr)
{
    // Null makes the text absent, which GetAttr reports as null; an empty string stays a present,
    // empty text.
    mAttr = attr != nullptr ? std::optional<std::string>(attr) : std::nullopt;
}

void CAttribut::SetValue(const char* value)
{
    mValue = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

int CPatch::SetName(const char* name)
{
    if (name == nullptr)
        return -1;
    mName = name;
    return 0;
}

void CPatch::AddParam(CParam* param)
{
    // The vector's unique_ptr will delete param, so it must come from new and be added only once.
    if (param != nullptr)
        mParams.emplace_back(param);
}

CParam* CPatch::GetParamAt(int n) const
{
    return elementAt(mParams, n);
}

int CPreset::SetName(const char* name)
{
    if (name != nullptr)
        mName = LibraryName(name);
    return 0;
}

void CPreset::SetHome(int bank, int subBank, int preset)
{
    mHomeBank = bank;
    mHomeSubBank = subBank;
    mHomePreset = preset;
}

void CPreset::AddParam(CParam* param)
{
    if (param != nullptr)
        mParams.emplace_back(param);
}

CParam* CPreset::GetParamAt(int n) const
{
    return elementAt(mParams, n);
}

void CPreset::AddPatch(CPatch* patch)
{
    if (patch != nullptr)
        mPatches.emplace_back(patch);
}

CPatch* CPreset::GetPatchAt(int n) const
{
    return elementAt(mPatches, n);
}

CAttribut* CPreset::GetAttributAt(int n) const
{
    return elementAt(mAttributs, n);
}

bool CPreset::IsAttrExisting(const char* name) const
{
    if (name == nullptr)
        return false;
    for (const auto& attribut : mAttributs)
        if (attribut->GetAttr() != nullptr && std::strcmp(attribut->GetAttr(), name) == 0)
            return true;
    return false;
}

int CPreset::ConsiderAttribut(const char* text)
{
    if (text == nullptr)
        return -1;
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr)
        return -1;
    // The first "=" splits the word: "a=b=c" gives name "a" and value "b=c".
    const std::string name(text, static_cast<size_t>(equals - text));
    const char* value = equals + 1;
    // Bounded: a preset file of endless "@ATTR" words must not grow the record
    // and every later save.
    if (name.size() > kMaxAttributText || std::strlen(value) > kMaxAttributText)
        return -1;
    // Tested before the count, so a name already kept still gives 0 when the list is full.
    if (IsAttrExisting(name.c_str()))
        return 0;
    if (mAttributs.size() >= static_cast<size_t>(kMaxAttributs))
        return -1;
    auto attribut = std::make_unique<CAttribut>();
    attribut->SetAttr(name.c_str());
    attribut->SetValue(value);
    mAttributs.push_back(std::move(attribut));
    return 0;
}
