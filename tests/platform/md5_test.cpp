#include "platform/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace kivelo::platform {
namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7) & 255);
  return s;
}

// Lengths around the padding's edges: the length field fits in the last block (55), just
// does not (56, 57), and whole blocks (64, 120). Digests from an independent implementation.
TEST(Md5Test, DigestsAtThePaddingEdges) {
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {0, "d41d8cd98f00b204e9800998ecf8427e"},   {55, "8d24280288a696559fd8d5aa1b6d8c6e"},
      {56, "ef2c72b7254c92459e498eddd4ace573"},  {57, "5e319059f1ba9373988437b589fb9f21"},
      {63, "c4c8c6d513f4e1604eb18508a1769364"},  {64, "a2fcb39a253b9b785b1f97518fa37683"},
      {65, "e49fe82d0bb12967a196c85de313e446"},  {119, "1640deea49ebb258ec6ede18d4b2d2d7"},
      {120, "05f879f7b542a7ebf0605adff67d4423"},
  };
  for (const auto& c : cases) {
    const std::string data = Pattern(c.length);
    Md5 whole;
    whole.Update(data.data(), data.size());
    EXPECT_EQ(whole.HexDigest(), c.digest) << c.length << " bytes in one piece";
    // The same bytes one at a time: the buffering across calls must not change the digest.
    Md5 bytewise;
    for (char ch : data) bytewise.Update(&ch, 1);
    EXPECT_EQ(bytewise.HexDigest(), c.digest) << c.length << " bytes one by one";
  }
}

TEST(Md5Test, Text) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  Md5 sum;
  sum.Update(text.data(), 10);
  sum.Update(text.data() + 10, text.size() - 10);
  EXPECT_EQ(sum.HexDigest(), "9e107d9d372bb6826bd81d3542a419d6");
}

}  // namespace
}  // namespace kivelo::platform
