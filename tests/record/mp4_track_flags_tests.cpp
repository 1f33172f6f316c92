#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "record/mp4_track_flags.h"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes box(const std::string& type, const Bytes& body) {
    const std::size_t size = 8 + body.size();
    Bytes out{std::uint8_t(size >> 24), std::uint8_t(size >> 16), std::uint8_t(size >> 8),
              std::uint8_t(size)};
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A track as FFmpeg lays it out: its header (version 0, flags 3 when enabled
// and in the movie), then the media with its handler.
Bytes trak(const std::string& handler, std::uint8_t flags) {
    Bytes header(84, 0);
    header[3] = flags;
    Bytes hdlr{0, 0, 0, 0, 0, 0, 0, 0};
    hdlr.insert(hdlr.end(), handler.begin(), handler.end());
    hdlr.resize(hdlr.size() + 13, 0);
    return box("trak",
               joined({box("tkhd", header),
                       box("mdia", joined({box("mdhd", Bytes(24, 0)), box("hdlr", hdlr)}))}));
}

std::uint8_t track_flags(const Bytes& moov, int track) {
    // The tracks follow a 16-byte mvhd; each tkhd's flags are 11 bytes in.
    std::size_t at = 8 + 16;
    for (int i = 0; i < track; ++i) {
        at += std::size_t(moov[at]) << 24 | std::size_t(moov[at + 1]) << 16 |
              std::size_t(moov[at + 2]) << 8 | moov[at + 3];
    }
    return moov[at + 8 + 11];
}

TEST(Mp4TrackFlags, OnlyTextTracksLoseTheirEnabledFlag) {
    struct Case {
        std::string handler;
        std::uint8_t flags, expected;
    };
    const std::vector<Case> cases = {
        {"vide", 3, 3}, {"soun", 3, 3}, {"sbtl", 3, 2},
        {"text", 3, 2}, {"subt", 3, 2}, {"sbtl", 2, 2},  // already off: nothing to do
    };
    std::vector<Bytes> parts = {box("mvhd", Bytes(8, 0))};
    int enabled_text = 0;
    for (const Case& c : cases) {
        parts.push_back(trak(c.handler, c.flags));
        enabled_text += c.flags != c.expected;
    }
    parts.push_back(box("udta", Bytes(4, 0)));
    Bytes moov = box("moov", joined(parts));
    EXPECT_EQ(disable_text_tracks(moov), enabled_text);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(track_flags(moov, int(i)), cases[i].expected) << cases[i].handler << " " << i;
    }
}

TEST(Mp4TrackFlags, BoxesThatDoNotFitAreLeftAlone) {
    const Bytes whole = box("moov", joined({box("mvhd", Bytes(8, 0)), trak("sbtl", 3)}));
    Bytes cut = whole;
    cut.resize(cut.size() - 10);  // the track runs past the end
    cut[3] = std::uint8_t(cut.size());
    const Bytes before = cut;
    EXPECT_EQ(disable_text_tracks(cut), 0);
    EXPECT_EQ(cut, before);
    Bytes other = whole;
    other[4] = 'f';  // not a moov at all
    EXPECT_EQ(disable_text_tracks(other), 0);
}

// A stream as FFmpeg writes one to a pipe (ftyp, an empty moov, then
// fragments), fed in pieces of every size: what comes out is what went in
// with the text track cleared, whatever the pieces, and nothing twice.
TEST(Mp4TrackFlags, AStreamedMoovIsClearedOnItsWayOut) {
    const Bytes moov =
        box("moov", joined({box("mvhd", Bytes(8, 0)), trak("vide", 3), trak("sbtl", 3)}));
    const Bytes fragments = joined({box("moof", Bytes(40, 7)), box("mdat", Bytes(300, 9))});
    const Bytes stream = joined({box("ftyp", Bytes(16, 1)), moov, fragments, fragments});
    Bytes expected_moov = moov;
    ASSERT_EQ(disable_text_tracks(expected_moov), 1);
    const Bytes expected = joined({box("ftyp", Bytes(16, 1)), expected_moov, fragments, fragments});
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, stream.size()}) {
        StreamedTextTracks filter;
        Bytes out;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const auto passed =
                filter.pass(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
            out.insert(out.end(), passed.begin(), passed.end());
        }
        const auto rest = filter.rest();
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(out, expected) << "in pieces of " << piece;
    }
}

// A stream without a moov before a box that runs to the end, or cut
// short, goes on unchanged: held only until that is clear, or to the end.
TEST(Mp4TrackFlags, AStreamWithoutAMoovGoesOnAsItCame) {
    Bytes to_the_end = joined({box("ftyp", Bytes(16, 1)), box("mdat", Bytes(20, 2))});
    to_the_end[24 + 3] = 0;  // the mdat's size 0: up to the end
    Bytes cut = box("moov", Bytes(50, 0));
    cut.resize(cut.size() - 9);
    for (const Bytes& stream : {to_the_end, cut}) {
        StreamedTextTracks filter;
        Bytes out;
        const auto passed = filter.pass(stream);
        out.insert(out.end(), passed.begin(), passed.end());
        const auto rest = filter.rest();
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(out, stream);
    }
    StreamedTextTracks filter;
    EXPECT_EQ(filter.pass(to_the_end).size(), to_the_end.size()) << "sent at once, not held";
}

}  // namespace
}  // namespace tw
