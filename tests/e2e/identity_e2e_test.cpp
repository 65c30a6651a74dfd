// The notes example's setup.exe as the system sees it: the version resource
// read with the version library and every size of the product's icon found
// and decoded by the system's icon routines.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "example_package.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

// Width of an icon image as the system decodes it at its own size.
int DecodedWidth(HMODULE module, WORD id) {
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    if (!r) return 0;
    BYTE* bits = (BYTE*)LockResource(LoadResource(module, r));
    HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, r), TRUE, 0x30000, 0, 0,
                                          LR_DEFAULTCOLOR);
    if (!icon) return 0;
    ICONINFO info = {};
    BITMAP bm = {};
    int width = 0;
    if (GetIconInfo(icon, &info)) {
        if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm))
            width = bm.bmWidth;
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    return width;
}

TEST(ProgramIdentity, TheNotesSetupShowsItsVersionAndIconToTheSystem) {
    std::string setup = e2e::Package("notes");
    if (!FileExists(setup)) GTEST_SKIP() << "run scripts/e2e-packages first";
    std::wstring path(setup.begin(), setup.end());

    EXPECT_EQ(e2e::VersionText(setup, L"ProductName"), L"Acme Notes");
    EXPECT_EQ(e2e::VersionText(setup, L"ProductVersion"), L"2.1.0");
    EXPECT_EQ(e2e::VersionText(setup, L"FileVersion"), L"2.1.0.0");
    EXPECT_EQ(e2e::VersionText(setup, L"CompanyName"), L"Acme Software");
    EXPECT_EQ(e2e::VersionText(setup, L"FileDescription"), L"Acme Notes Setup");
    EXPECT_EQ(e2e::VersionText(setup, L"LegalCopyright"), L"Copyright \u00A9 2026 Acme Software");
    EXPECT_EQ(e2e::VersionText(setup, L"OriginalFilename"), L"setup.exe");
    DWORD ignored = 0, size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string info(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, &info[0]));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&info[0], L"\\", (void**)&fixed, &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);

    // One icon group, the program's; each size the .ico holds is picked for
    // its own size and decodes at it (the 256 one is a PNG image).
    EXPECT_EQ(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr;
    ASSERT_EQ(ExtractIconExW(path.c_str(), 0, &large, nullptr, 1), 1u);
    DestroyIcon(large);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(800), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr);
    BYTE* directory = (BYTE*)LockResource(LoadResource(module, group));
    std::set<int> ids;
    for (int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ids.insert(id);
        EXPECT_EQ(DecodedWidth(module, (WORD)id), size);
    }
    EXPECT_EQ(ids.size(), 4u);
    FreeLibrary(module);
}

}  // namespace
