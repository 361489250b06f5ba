// The error names: the named codes, the general codes' fixed names, and the
// hexadecimal form of everything else.
#include "framework/display/DirectXErrorName.h"
#include "framework/display/D3DTester.h"
#include "framework/platform/DisplayErrors.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks the text DirectXErrorName gives for a code: an identifier for the codes it knows, and
// lowercase hexadecimal without prefix or padding for the others tried here. Codes are signed
// 32-bit values, so those with the top bit set are written as unsigned literals and cast. The last
// test joins such a name into an exception message.
TEST(DirectXErrorName, NamesTheCodes)
{
    EXPECT_EQ(DirectXErrorName(platform::DDERR_INVALIDPIXELFORMAT), "DDERR_INVALIDPIXELFORMAT");
    // The literal pins the number behind the constant used on the line above.
    EXPECT_EQ(DirectXErrorName(static_cast<int32_t>(0x88760091u)), "DDERR_INVALIDPIXELFORMAT");
    EXPECT_EQ(DirectXErrorName(platform::DDERR_SURFACELOST), "DDERR_SURFACELOST");
    EXPECT_EQ(DirectXErrorName(platform::D3DERR_INVALIDVERTEXTYPE), "D3DERR_INVALIDVERTEXTYPE");
    EXPECT_EQ(DirectXErrorName(platform::DSERR_BUFFERLOST), "DSERR_BUFFERLOST");
    // The general codes keep one name whichever family returned them.
    const std::pair<uint32_t, const char*> general[] = {
        { 0x80004001, "DDERR_UNSUPPORTED" },
        { 0x80004002, "DSERR_NOINTERFACE" },
        { 0x80004005, "DSERR_GENERIC" },
        { 0x80040110, "DSERR_NOAGGREGATION" },
        { 0x800401F0, "DDERR_NOTINITIALIZED" },
        { 0x8007000E, "E_OUTOFMEMORY" },
        { 0x80070057, "DDERR_INVALIDPARAMS" },
    };
    for (const auto& [code, name] : general)
        EXPECT_EQ(DirectXErrorName(static_cast<int32_t>(code)), name);
}

TEST(DirectXErrorName, OtherCodesAreWrittenInHexadecimal)
{
    // Zero gets no name of its own, just the digit.
    EXPECT_EQ(DirectXErrorName(0), "0");
    EXPECT_EQ(DirectXErrorName(1), "1");
    // The upper half matches that of 0x88760091, which has a name, so the whole code decides and
    // not its family.
    EXPECT_EQ(DirectXErrorName(static_cast<int32_t>(0x8876FFFFu)), "8876ffff");
    // A negative code is written as its unsigned bit pattern, without a minus sign.
    EXPECT_EQ(DirectXErrorName(-1), "ffffffff");
}

TEST(DirectXErrorName, EveryFamilyNameIsDistinctAndNamed)
{
    // A sample from each family's ends: every code the layer defines has a name.
    std::set<std::string> names;
    for (int32_t code : { platform::DDERR_ALREADYINITIALIZED, platform::DDERR_XALIGN, platform::D3DERR_BADMAJORVERSION,
             platform::D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, platform::DSERR_ALLOCATED, platform::DSERR_UNINITIALIZED,
             platform::DDERR_NO3D }) {
        std::string name = DirectXErrorName(code);
        // Hexadecimal output can never contain "ERR_", so finding it proves that a name was
        // returned.
        EXPECT_NE(name.find("ERR_"), std::string::npos) << name;
        names.insert(name);
    }
    // The set drops duplicates, so seven entries from seven codes mean that no two share a name.
    EXPECT_EQ(names.size(), 7u);
}

TEST(D3DTester, TestExceptionCarriesItsMessage)
{
    try {
        throw D3DTester::TestException("DXError - CreateDevice: " + DirectXErrorName(platform::DDERR_NO3D));
    } catch (const std::exception& e) {
        // Caught through the base class, so the message has to come from the overridden what().
        EXPECT_STREQ(e.what(), "DXError - CreateDevice: DDERR_NO3D");
    }
}

} // namespace
