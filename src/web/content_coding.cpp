/*
 * Decodes a response body's gzip and br codings as the body arrives and hands the decoded bytes to
 * a sink that may refuse more. for_content_encoding reads the header's comma list and picks one of
 * three results: a pass-through Identity, a single decoder, or a Chain in which each stage's sink
 * writes into the next stage. Each decoder's write decodes into a 64 KiB buffer, one chunk at a
 * time. Its finish reports whether the compressed stream really ended. A shared Status lets Chain
 * tell a damaged inner stream from a refusal by the final sink.
 */
#include "web/content_coding.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace sornel::web {

namespace {

using Status = ContentDecoder::Status;
// Output is passed to the sink in pieces of at most this size; each Gzip or Brotli object holds
// one such buffer inline.
constexpr std::size_t kChunk = 64 * 1024;

class Identity : public ContentDecoder {
 public:
  explicit Identity(Sink sink) : sink_(std::move(sink)) {}
  Status write(std::string_view encoded) override { return sink_(encoded) ? Status::ok : Status::stopped; }
  Status finish() override { return Status::ok; }

 private:
  Sink sink_;
};

class Gzip : public ContentDecoder {
 public:
  explicit Gzip(Sink sink) : sink_(std::move(sink)) {
    // 16 + 15: the gzip wrapper only, with its CRC and length checked.
    ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~Gzip() override {
    if (ready_) inflateEnd(&stream_);
  }
  Gzip(const Gzip&) = delete;
  Gzip& operator=(const Gzip&) = delete;

  Status write(std::string_view encoded) override {
    // A failed inflateInit2 leaves the object usable, but every write reports damage.
    if (!ready_) return Status::damaged;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
    stream_.avail_in = static_cast<uInt>(encoded.size());
    while (stream_.avail_in > 0) {
      if (member_ended_) {
        // Concatenated members decode to the concatenation, as gunzip does.
        if (inflateReset(&stream_) != Z_OK) return Status::damaged;
        member_ended_ = false;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(buffer_);
      stream_.avail_out = sizeof buffer_;
      int result = inflate(&stream_, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return Status::damaged;
      std::size_t produced = sizeof buffer_ - stream_.avail_out;
      if (produced > 0 && !sink_(std::string_view(buffer_, produced))) return Status::stopped;
      if (result == Z_STREAM_END) member_ended_ = true;
      // Z_BUF_ERROR that produced nothing means inflate made no progress while input remained, so
      // this is reported as damage instead of looping again.
      if (result == Z_BUF_ERROR && produced == 0) return Status::damaged;
    }
    // Set only after a non-empty write decoded without error, so finish on an empty body reports
    // ok.
    started_ = started_ || !encoded.empty();
    return Status::ok;
  }

  // An empty body is an empty page; a started stream must have ended.
  Status finish() override { return !started_ || member_ended_ ? Status::ok : Status::damaged; }

 private:
  Sink sink_;
  z_stream stream_{};
  bool ready_ = false;
  bool started_ = false;
  bool member_ended_ = false;
  char buffer_[kChunk];
};

class Brotli : public ContentDecoder {
 public:
  explicit Brotli(Sink sink)
      : sink_(std::move(sink)), state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~Brotli() override { BrotliDecoderDestroyInstance(state_); }
  Brotli(const Brotli&) = delete;
  Brotli& operator=(const Brotli&) = delete;

  Status write(std::string_view encoded) override {
    if (!state_) return Status::damaged;
    // Empty writes neither mark the stream as started nor touch the decoder.
    if (encoded.empty()) return Status::ok;
    started_ = true;
    if (BrotliDecoderIsFinished(state_)) return Status::damaged;  // data after the end
    auto* next_in = reinterpret_cast<const std::uint8_t*>(encoded.data());
    std::size_t available_in = encoded.size();
    for (;;) {
      auto* next_out = reinterpret_cast<std::uint8_t*>(buffer_);
      std::size_t available_out = sizeof buffer_;
      auto result =
          BrotliDecoderDecompressStream(state_, &available_in, &next_in, &available_out, &next_out, nullptr);
      if (result == BROTLI_DECODER_RESULT_ERROR) return Status::damaged;
      std::size_t produced = sizeof buffer_ - available_out;
      if (produced > 0 && !sink_(std::string_view(buffer_, produced))) return Status::stopped;
      // A full buffer was handed on; the loop decodes again into a fresh buffer. NEEDS_MORE_INPUT
      // falls through to ok and waits for the next write.
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
      // The stream ended inside this write, but bytes follow it.
      if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in > 0) return Status::damaged;
      return Status::ok;
    }
  }

  Status finish() override {
    return !started_ || (state_ && BrotliDecoderIsFinished(state_)) ? Status::ok : Status::damaged;
  }

 private:
  Sink sink_;
  BrotliDecoderState* state_;
  bool started_ = false;
  char buffer_[kChunk];
};

// Feeds each stage's output to the next; a damaged inner stream is reported
// as damaged, not as a stop asked for by the sink.
class Chain : public ContentDecoder {
 public:
  Chain(std::vector<std::unique_ptr<ContentDecoder>> stages, std::shared_ptr<Status> inner)
      : stages_(std::move(stages)), inner_(std::move(inner)) {}
  Status write(std::string_view encoded) override { return outcome(stages_.front()->write(encoded)); }
  Status finish() override {
    // Stages are checked from the one receiving the body inward, and the first status that is not
    // ok is returned.
    for (auto& stage : stages_) {
      if (Status status = outcome(stage->finish()); status != Status::ok) return status;
    }
    return Status::ok;
  }

 private:
  // A stage's stopped may come from a damaged stage further in; inner_ holds which case it was.
  Status outcome(Status status) const { return status == Status::stopped ? *inner_ : status; }
  std::vector<std::unique_ptr<ContentDecoder>> stages_;  // the first receives the body
  std::shared_ptr<Status> inner_;                        // why an inner stage refused its input
};

// Trims only spaces and tabs and lowercases only ASCII letters, so "  GZip " matches "gzip".
std::string lower_trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::unique_ptr<ContentDecoder> ContentDecoder::for_content_encoding(std::string_view codings, Sink sink) {
  std::vector<std::string> names;
  // Using <= lets the piece after the last comma be read; empty pieces such as ",," give "" and
  // are dropped.
  for (std::size_t start = 0; start <= codings.size();) {
    std::size_t comma = codings.find(',', start);
    if (comma == std::string_view::npos) comma = codings.size();
    std::string name = lower_trimmed(codings.substr(start, comma - start));
    // Any other name, for example deflate or identity, is skipped, and that layer passes through
    // undecoded.
    if (name == "gzip" || name == "x-gzip" || name == "br") names.push_back(std::move(name));
    start = comma + 1;
  }
  if (names.empty()) return std::make_unique<Identity>(std::move(sink));
  if (names.size() == 1) {
    if (names[0] == "br") return std::make_unique<Brotli>(std::move(sink));
    return std::make_unique<Gzip>(std::move(sink));
  }
  // The last coding listed was applied last, so it is removed first; build
  // from the sink outwards.
  std::vector<std::unique_ptr<ContentDecoder>> stages(names.size());
  // Starts as stopped; inner stages set damaged and the final sink resets it to stopped before
  // each call, so the value left behind tells which one refused.
  auto inner = std::make_shared<Status>(Status::stopped);
  Sink next = [sink = std::move(sink), inner](std::string_view data) {
    *inner = Status::stopped;
    return sink(data);
  };
  // Example: "gzip, br" gives names [gzip, br]. At i=0 a Gzip feeding the real sink goes to
  // stages[1]. At i=1 a Brotli feeding that Gzip goes to stages[0], so the body reaches Brotli
  // first.
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::unique_ptr<ContentDecoder> stage;
    if (names[i] == "br") {
      stage = std::make_unique<Brotli>(std::move(next));
    } else {
      stage = std::make_unique<Gzip>(std::move(next));
    }
    ContentDecoder* raw = stage.get();
    next = [raw, inner](std::string_view data) {
      Status status = raw->write(data);
      if (status == Status::damaged) *inner = Status::damaged;
      // Turns the inner stage's status into the bool a Sink returns; a stop or damage ends the
      // outer stage's write as stopped.
      return status == Status::ok;
    };
    stages[names.size() - 1 - i] = std::move(stage);
  }
  return std::make_unique<Chain>(std::move(stages), inner);
}

}  // namespace sornel::web
