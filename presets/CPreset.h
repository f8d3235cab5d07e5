#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every name of the library (bank, sub-bank, preset) keeps at most this many
// bytes: the plug-in holds names in 24-byte fields.
constexpr size_t kMaxLibraryNameLength = 23;

// The name as the library keeps it: its first kMaxLibraryNameLength bytes.
std::string LibraryName(const char* name);

// The requested name (its first kMaxLibraryNameLength bytes) when taken says
// it is free, else the first free of it followed by 0, 1, 2 ..., shortened so
// the whole fits; an empty request gives "Default" and a number.
std::string UniqueLibraryName(const char* requested, const std::function<bool(const char*)>& taken);

// One key and value pair of a preset's text files.
class CParam {
public:
    static constexpr size_t kMaxText = 255;

    // null or longer than kMaxText: -1, the text stays as it was.
    int SetID(const char* id);
    int SetValue(const char* value);
    const char* GetID() const { return mId.c_str(); }
    const char* GetValue() const { return mValue.c_str(); }

private:
    std::string mId;
    std::string mValue;
};

// One named attribute of a preset; both texts are absent (null) until set.
class CAttribut {
public:
    void SetAttr(const char* attr);
    void SetValue(const char* value);
    const char* GetAttr() const { return mAttr ? mAttr->c_str() : nullptr; }
    const char* GetValue() const { return mValue ? mValue->c_str() : nullptr; }

private:
    std::optional<std::string> mAttr;
    std::optional<std::string> mValue;
};

// One single-patch file of a preset and its pairs.
class CPatch {
public:
    int SetName(const char* name);
    const char* GetName() const { return mName.c_str(); }

    // The patch owns what is added; null is ignored.
    void AddParam(CParam* param);
    int GetNbParams() const { return static_cast<int>(mParams.size()); }
    CParam* GetParamAt(int n) const;
    void ClearParams() { mParams.clear(); }

private:
    std::vector<std::unique_ptr<CParam>> mParams;
    std::string mName;
};

// A preset: its name, its place, and while a transfer or a load runs, its
// pairs, attributes and single patches.
class CPreset {
public:
    // Longest attribute name or value, and most attributes one preset keeps.
    static constexpr size_t kMaxAttributText = 127;
    static constexpr int kMaxAttributs = 64;

    CPreset() = default;
    CPreset(const CPreset&) = delete;
    CPreset& operator=(const CPreset&) = delete;

    // Keeps at most kMaxLibraryNameLength bytes; null leaves the name alone.
    int SetName(const char* name);
    const char* GetName() const { return mName.c_str(); }

    // Position in its sub-bank, and so the number of its folder I{k}.
    int GetIndex() const { return mIndex; }
    void SetIndex(int index) { mIndex = index; }

    // The coordinates of the preset's own folder, written by the "All" bank.
    void SetHome(int bank, int subBank, int preset);
    int GetHomeBank() const { return mHomeBank; }
    int GetHomeSubBank() const { return mHomeSubBank; }
    int GetHomePreset() const { return mHomePreset; }

    // The preset owns what is added; null is ignored.
    void AddParam(CParam* param);
    int GetNbParams() const { return static_cast<int>(mParams.size()); }
    CParam* GetParamAt(int n) const;

    void AddPatch(CPatch* patch);
    int GetNbPatchs() const { return static_cast<int>(mPatches.size()); }
    CPatch* GetPatchAt(int n) const;

    int GetNbAttributs() const { return static_cast<int>(mAttributs.size()); }
    CAttribut* GetAttributAt(int n) const;
    bool IsAttrExisting(const char* name) const;
    // Takes one word name=value: the first value seen for a name wins. -1 for
    // a word without "=", a name or value longer than kMaxAttributText, or a
    // new name when kMaxAttributs are kept already.
    int ConsiderAttribut(const char* text);
    void CleanAttributs() { mAttributs.clear(); }

private:
    std::vector<std::unique_ptr<CParam>> mParams;
    std::vector<std::unique_ptr<CAttribut>> mAttributs;
    std::vector<std::unique_ptr<CPatch>> mPatches;
    int mIndex = -1;
    int mHomeBank = -1;
    int mHomeSubBank = -1;
    int mHomePreset = -1;
    std::string mName = "Preset?";
};
