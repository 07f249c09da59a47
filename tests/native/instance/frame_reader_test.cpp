/*
 * Exercises FrameReader. feed() buffers the bytes it is given, and next() takes out each frame, as
 * its message number and body, once its whole header and body have arrived. waiting() reports
 * bytes held for a frame that is not yet whole. A header whose length passes the limit sets
 * broken(); after that feed() refuses everything and nothing is held.
 */
#include "instance/frame_reader.h"

#include <gtest/gtest.h>

#include "instance/forwarded_start.h"

namespace sornel::instance {
namespace {

// Takes every frame complete so far; next() yields nothing once what remains is a partial frame.
std::vector<Frame> drain(FrameReader& reader) {
  std::vector<Frame> frames;
  while (auto frame = reader.next()) frames.push_back(std::move(*frame));
  return frames;
}

TEST(FrameReader, GivesWholeFramesHoweverTheBytesAreCut) {
  const std::string bytes = encode_frame(1543, std::string("/a|b\0", 5)) + encode_frame(1542, "d|p") + encode_frame(9, "");
  // Cuts of one byte, three, a header's width and the whole stream split headers and bodies at
  // every kind of boundary; the third frame has an empty body, so it is whole as soon as its
  // header is.
  for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{8}, bytes.size()}) {
    FrameReader reader;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      ASSERT_TRUE(reader.feed(std::string_view(bytes).substr(at, step)));
      for (auto& frame : drain(reader)) frames.push_back(std::move(frame));
    }
    ASSERT_EQ(frames.size(), 3u) << "step " << step;
    EXPECT_EQ(frames[0].message, 1543u);
    EXPECT_EQ(frames[0].body, std::string("/a|b\0", 5));
    EXPECT_EQ(frames[1].body, "d|p");
    EXPECT_EQ(frames[2].message, 9u);
    // After the last frame no byte may stay buffered.
    EXPECT_EQ(reader.waiting(), 0u);
  }
}

TEST(FrameReader, AHalfSentFrameGivesNothing) {
  const std::string frame = encode_frame(kForwardedStartMessage, build_payload("/w", {"p"}));
  // Half a header, exactly a header, and all but the last body byte: none of these is a frame yet.
  for (std::size_t sent : {std::size_t{4}, std::size_t{8}, frame.size() - 1}) {
    FrameReader reader;
    ASSERT_TRUE(reader.feed(std::string_view(frame).substr(0, sent)));
    EXPECT_FALSE(reader.next()) << sent << " bytes";
  }
}

TEST(FrameReader, ALengthPastTheLimitBreaksTheStreamAndHoldsNothing) {
  FrameReader reader;
  const std::string header = encode_frame(kForwardedStartMessage, "").substr(0, 4) + "\xff\xff\xff\xff";
  EXPECT_FALSE(reader.feed(header));
  EXPECT_TRUE(reader.broken());
  // Once the reader is broken, even a well-formed frame is refused.
  EXPECT_FALSE(reader.feed(encode_frame(kForwardedStartMessage, "d|p")));
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.waiting(), 0u);
}

}  // namespace
}  // namespace sornel::instance
