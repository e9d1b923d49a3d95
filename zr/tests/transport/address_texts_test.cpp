// IPv4 and MAC address texts: the dotted and colon forms the units' tools
// write, and texts that must be refused before anything uses them.

#include "zr/core/transport/address_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace zr_test {

using namespace zr;

namespace {

TEST(AddressTextsTest, IPv4TextsToNumbers) {
  struct Case {
    const char* text;
    bool accepted;
    uint32_t value;  // also what is left after a refusal
  };
  const Case cases[] = {
      {"10.1.2.3", true, 0x0A010203},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"1.2.3.4.5", true, 0x01020304},  // fields after the fourth are ignored
      {"1..2.3.4", true, 0x01020304},   // empty fields are skipped
      {"10.0.0.256", false, 0x0A000000},
      {"1.2.3", false, 0x01020300},
      {"", false, 0},
      {"0010.1.2.3", false, 0},          // four digits are no octet
      {"010.001.002.003.1", false, 0},   // 17 characters
      {"a.b.c.d", false, 0},             // would read as 0.0.0.0
      {"1.2.3.-4", false, 0x01020300},
      {"1.2.3.4 ", false, 0x01020300},
  };
  for (const Case& c : cases) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(IPAddrToInt(c.text, value), c.accepted) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  uint32_t value = 1;
  EXPECT_FALSE(IPAddrToInt(nullptr, value));
  EXPECT_EQ(value, 0u);
}

TEST(AddressTextsTest, NumbersToIPv4Texts) {
  char text[kIPAddrTextBytes];
  for (uint32_t value : {0x0A010203u, 0xFFFFFFFFu, 0u}) {
    ASSERT_TRUE(IntToIPAddr(value, text));
    uint32_t back = 0;
    ASSERT_TRUE(IPAddrToInt(text, back)) << text;
    EXPECT_EQ(back, value);
  }
  IntToIPAddr(0x0A010203, text);
  EXPECT_STREQ(text, "10.1.2.3");
}

TEST(AddressTextsTest, MACTextsToNumbers) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"00:1a:2B:3c:4D:5e", true},
      {"00-1A-2B-3C-4D-5E", true},
      {"00:1A:2B:3C:4D:5", false},    // 16 characters
      {"00:1A:2B:3C:4D:5EF", false},  // 18
      {"00:1G:2B:3C:4D:5E", false},   // G is no hexadecimal digit
      {"00:1A:2B:3C:4D: E", false},
  };
  for (const Case& c : cases) {
    uint64_t value = 7;
    EXPECT_EQ(MACAddrToInt(c.text, value), c.accepted) << c.text;
    EXPECT_EQ(value, c.accepted ? 0x001A2B3C4D5Eull : 7u) << c.text;
  }
  uint64_t value = 0;
  EXPECT_FALSE(MACAddrToInt(nullptr, value));
}

TEST(AddressTextsTest, NumbersToMACTexts) {
  char text[kMACAddrTextBytes] = "untouched";
  EXPECT_FALSE(IntToMACAddr(1ull << 48, text));
  EXPECT_STREQ(text, "untouched");
  ASSERT_TRUE(IntToMACAddr(0x001A2B3C4D5E, text));
  EXPECT_STREQ(text, "00:1A:2B:3C:4D:5E");
  ASSERT_TRUE(IntToMACAddr(0xFFFFFFFFFFFF, text));
  EXPECT_STREQ(text, "FF:FF:FF:FF:FF:FF");
}

TEST(AddressTextsTest, DigitsAndNibbles) {
  char text[12];
  IntToStringR10(-2147483647 - 1, text);
  EXPECT_STREQ(text, "-2147483648");
  const std::string hex = "0123456789ABCDEF";
  for (uint8_t v = 0; v < 16; ++v) {
    EXPECT_EQ(NibbleToHexChar(v), hex[v]);
    EXPECT_EQ(HexCharToNibble(hex[v]), v);
    EXPECT_EQ(HexCharToNibble(static_cast<char>(std::tolower(hex[v]))), v);
  }
  EXPECT_EQ(NibbleToHexChar(16), 'F');
  EXPECT_EQ(NibbleToHexChar(255), 'F');
  for (char c : {'g', 'G', ':', ' ', '\0'}) EXPECT_EQ(HexCharToNibble(c), 0xFF) << c;
}

}  // namespace

}  // namespace zr_test
