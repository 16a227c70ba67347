// The resources read back from the built orvelanth.exe: manifest, icon and dialog template; and
// orvelanth-db.exe's version resource.
#include "TemplateControls.h"
#include "WinTestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

namespace {

const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); // 1033

class ProgramResources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char path[MAX_PATH];
        GetModuleFileNameA(NULL, path, sizeof path);
        strcpy(strrchr(path, '\\') + 1, "orvelanth.exe");
        hProgram = LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() { FreeLibrary(hProgram); }

    // The bytes of one resource in the language 1033, or "" when there is none.
    static std::string Resource(LPCSTR type, LPCSTR name)
    {
        HRSRC found = FindResourceExA(hProgram, type, name, kEnglishUs);
        if (found == NULL)
            return "";
        const char *data = (const char *)LockResource(LoadResource(hProgram, found));
        return std::string(data, SizeofResource(hProgram, found));
    }

    static HMODULE hProgram;
};

HMODULE ProgramResources::hProgram;

WORD Word(const std::string &bytes, size_t offset)
{
    return (WORD)((BYTE)bytes[offset] | (BYTE)bytes[offset + 1] << 8);
}

DWORD Dword(const std::string &bytes, size_t offset)
{
    return Word(bytes, offset) | (DWORD)Word(bytes, offset + 2) << 16;
}

// Reads a template's name-or-ordinal field: 0 (none), 0xFFFF then an ordinal, or a string.
std::string NameOrOrdinal(const std::string &bytes, size_t &offset)
{
    WORD first = Word(bytes, offset);
    if (first == 0xFFFF) {
        offset += 4;
        return "#" + std::to_string(Word(bytes, offset - 2));
    }
    std::string text;
    for (; Word(bytes, offset) != 0; offset += 2)
        text += (char)Word(bytes, offset);
    offset += 2;
    return text;
}

TEST_F(ProgramResources, TheProgramIsThere)
{
    ASSERT_NE(nullptr, hProgram);
}

TEST_F(ProgramResources, TheManifestIsTheProjectsOwnInItsOrder)
{
    std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEA(1));
    ASSERT_FALSE(manifest.empty());
    EXPECT_EQ(ReadWholeFile(ORVELANTH_RES_DIR "orvelanth.manifest"), manifest);
    const char *inOrder[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">",
        "<assemblyIdentity type=\"win32\" name=\"Quastelmir.Sernovale.OrvelanthViewer\" "
        "version=\"1.0.0.0\" processorArchitecture=\"X86\"/>",
        "<description></description>",
        "<dependency>",
        "<dependentAssembly>",
        "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" "
        "version=\"6.0.0.0\" processorArchitecture=\"X86\" publicKeyToken=\"6595b64144ccf1df\" "
        "language=\"*\"/>",
        "</dependentAssembly>",
        "</dependency>",
        "</assembly>",
    };
    size_t at = 0;
    for (const char *piece : inOrder) {
        size_t found = manifest.find(piece, at);
        ASSERT_NE(std::string::npos, found) << "missing, or out of order: " << piece;
        at = found + strlen(piece);
    }
    for (const char *absent : {"requestedExecutionLevel", "compatibility", "dpiAware"})
        EXPECT_EQ(std::string::npos, manifest.find(absent)) << absent;
}

TEST_F(ProgramResources, TheIconGroupHasOne32BitImageWithAlphaAndMask)
{
    std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_APP));
    ASSERT_EQ(6u + 14u, group.size());
    EXPECT_EQ(0, Word(group, 0));
    EXPECT_EQ(1, Word(group, 2)); // icons
    EXPECT_EQ(1, Word(group, 4)); // one entry
    EXPECT_EQ(32, (BYTE)group[6]);
    EXPECT_EQ(32, (BYTE)group[7]);
    EXPECT_EQ(0, (BYTE)group[8]);   // colour count
    EXPECT_EQ(1, Word(group, 10));  // planes
    EXPECT_EQ(32, Word(group, 12)); // bits per pixel
    EXPECT_EQ(4264u, Dword(group, 14));
    EXPECT_EQ(1, Word(group, 18)); // image identifier

    std::string image = Resource(RT_ICON, MAKEINTRESOURCEA(1));
    ASSERT_EQ(4264u, image.size());
    EXPECT_EQ(40u, Dword(image, 0));
    EXPECT_EQ(32u, Dword(image, 4));
    EXPECT_EQ(64u, Dword(image, 8));
    EXPECT_EQ(1, Word(image, 12));
    EXPECT_EQ(32, Word(image, 14));
    EXPECT_EQ(0u, Dword(image, 16)); // BI_RGB
    EXPECT_EQ(4096u, Dword(image, 20));

    int transparent = 0, blended = 0, maskMismatches = 0;
    for (int pixel = 0; pixel < 32 * 32; ++pixel) {
        BYTE alpha = (BYTE)image[40 + pixel * 4 + 3];
        transparent += alpha == 0;
        blended += alpha > 0 && alpha < 255;
        int row = pixel / 32, column = pixel % 32;
        bool masked = ((BYTE)image[40 + 4096 + row * 4 + column / 8] >> (7 - column % 8)) & 1;
        maskMismatches += masked != (alpha == 0);
    }
    EXPECT_GT(transparent, 0);
    EXPECT_GT(blended, 0);
    EXPECT_EQ(0, maskMismatches);
}

TEST_F(ProgramResources, TheDialogTemplateIsAsDesigned)
{
    std::string t = Resource(RT_DIALOG, MAKEINTRESOURCEA(IDD_MAIN));
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(1, Word(t, 0)); // DIALOGEX version
    EXPECT_EQ(0xFFFF, Word(t, 2));
    EXPECT_EQ(0u, Dword(t, 4)); // help identifier
    EXPECT_EQ(0u, Dword(t, 8)); // extended style
    EXPECT_EQ(0x10CF004Cu, Dword(t, 12));
    ASSERT_EQ(7, Word(t, 16));
    EXPECT_EQ(6, (short)Word(t, 18));
    EXPECT_EQ(18, (short)Word(t, 20));
    EXPECT_EQ(302, (short)Word(t, 22));
    EXPECT_EQ(140, (short)Word(t, 24));
    size_t at = 26;
    EXPECT_EQ("", NameOrOrdinal(t, at)); // no menu
    EXPECT_EQ("", NameOrOrdinal(t, at)); // the standard dialog class
    EXPECT_EQ("Orvelanth Viewer", NameOrOrdinal(t, at));
    EXPECT_EQ(8, Word(t, at));     // points
    EXPECT_EQ(0, Word(t, at + 2)); // weight
    EXPECT_EQ(0, (BYTE)t[at + 4]); // not italic
    EXPECT_EQ(1, (BYTE)t[at + 5]); // DEFAULT_CHARSET
    at += 6;
    EXPECT_EQ("MS Shell Dlg", NameOrOrdinal(t, at));

    for (const TemplateControl &c : kTemplateControls) {
        at = (at + 3) & ~(size_t)3;
        ASSERT_LT(at + 24, t.size());
        EXPECT_EQ(0u, Dword(t, at)) << c.id;     // help identifier
        EXPECT_EQ(0u, Dword(t, at + 4)) << c.id; // extended style
        EXPECT_EQ(c.style, Dword(t, at + 8)) << std::hex << "control " << std::dec << c.id;
        EXPECT_EQ(c.units.left, (short)Word(t, at + 12)) << c.id;
        EXPECT_EQ(c.units.top, (short)Word(t, at + 14)) << c.id;
        EXPECT_EQ(c.units.right, (short)Word(t, at + 16)) << c.id;
        EXPECT_EQ(c.units.bottom, (short)Word(t, at + 18)) << c.id;
        EXPECT_EQ((DWORD)c.id, Dword(t, at + 20));
        at += 24;
        EXPECT_EQ(c.templateClass, NameOrOrdinal(t, at)) << c.id;
        EXPECT_EQ(c.text, NameOrOrdinal(t, at)) << c.id;
        EXPECT_EQ(0, Word(t, at)) << c.id; // no creation data
        at += 2;
    }
    EXPECT_EQ(t.size(), at);
}

TEST_F(ProgramResources, ThereAreNoOtherKindsOfResource)
{
    for (LPCSTR type : {RT_MENU, RT_ACCELERATOR, RT_STRING, RT_VERSION, RT_CURSOR})
        EXPECT_EQ(nullptr, FindResourceA(hProgram, MAKEINTRESOURCEA(1), type));
}

// orvelanth-db.exe's version resource, as Explorer reads it: the project's version, in numbers
// and in text.
std::string VersionString(const void *info, const char *name)
{
    char *value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info, path.c_str(), (void **)&value, &length) || length == 0)
        return "(none)";
    return value;
}

TEST(ToolResources, TheVersionIsTheProjectsVersion)
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    strcpy(strrchr(path, '\\') + 1, "orvelanth-db.exe");
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_NE(0u, size) << path << " has no version resource";
    std::string info(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, &info[0]));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", (void **)&fixed, &length));
    ASSERT_EQ(sizeof *fixed, length);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    char numbers[64];
    snprintf(numbers, sizeof numbers, "%lu.%lu.%lu.%lu",
             (unsigned long)HIWORD(fixed->dwFileVersionMS),
             (unsigned long)LOWORD(fixed->dwFileVersionMS),
             (unsigned long)HIWORD(fixed->dwFileVersionLS),
             (unsigned long)LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(std::string(ORVELANTH_VERSION) + ".0", numbers);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_EQ((DWORD)VFT_APP, fixed->dwFileType);

    EXPECT_EQ(ORVELANTH_VERSION, VersionString(info.data(), "FileVersion"));
    EXPECT_EQ(ORVELANTH_VERSION, VersionString(info.data(), "ProductVersion"));
    EXPECT_EQ("orvelanth-db.exe", VersionString(info.data(), "OriginalFilename"));
    EXPECT_EQ("Orvelanth Viewer", VersionString(info.data(), "ProductName"));

    struct Translation {
        WORD language, codePage;
    } *translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length));
    ASSERT_EQ(sizeof *translation, length);
    EXPECT_EQ(kEnglishUs, translation->language);
    EXPECT_EQ(1200, translation->codePage);
}

} // namespace
