/*
 * Checks how a Workshop item travels from container bytes to files on disk, and what survives when
 * a step fails. The container tests build chunks by hand and compare the reader's payloads or
 * exact error texts. The file tests cover limited reads and replacement through a temporary in the
 * same folder, which the index and the installer then rely on. The install tests run against a
 * temporary maps folder and look at the folder itself after success, refusal, a full disk or a
 * killed writer. Error strings are compared literally in many places, so rewording a message in
 * the implementation means changing the tables here.
 */
#include "platform/steam/workshop_sync.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/full_disk.h"
#include "tests/support/killed_writer.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using Bytes = std::vector<std::uint8_t>;

// Works on the view's own length, so a zero byte inside the view is kept, but a plain literal ends
// at its first zero before it gets here.
Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// One chunk exactly as the layout has it: tag letters, a zero, the length
// little-endian, the payload.
Bytes chunk(std::string_view tag, const Bytes& payload, std::uint32_t length) {
    // The declared length is a separate argument so that a test can state one that disagrees with
    // the payload. With a three-letter tag the header is 3 + 1 + 4 = 8 bytes, which is what the
    // byte offsets in the error texts count from.
    Bytes out(tag.begin(), tag.end());
    out.push_back(0);
    // Lowest byte first: a length of 0x0102 is pushed as 02 01 00 00. The cast keeps just the low
    // eight bits after each shift.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
// The honest form: the declared length is the payload's real size.
Bytes chunk(std::string_view tag, const Bytes& payload) {
    return chunk(tag, payload, static_cast<std::uint32_t>(payload.size()));
}
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The expected bytes are spelled out instead of being made with chunk(), so a mistake shared by
// the helper and the builder cannot hide. VXL comes first, then UGC, with no padding: 8 + 3 + 8 +
// 2 = 21 bytes.
TEST(WorkshopContainer, BuildWritesTheCanonicalLayout) {
    const Bytes built = build_zhq_container(bytes_of("ABC"), bytes_of("{}"));
    const Bytes expected{0x56, 0x58, 0x4C, 0x00, 0x03, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43,
                         0x55, 0x47, 0x43, 0x00, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x7D};
    EXPECT_EQ(built, expected);
}

TEST(WorkshopContainer, ReaderNamesEveryDefect) {
    // Ten bytes of payload behind an eight-byte header end at offset 18, which is where the
    // unknown chunk is reported below.
    const Bytes vxl10(10, 0x11);
    const Bytes sidecar = bytes_of("{\"a\":1}");
    // Overwrites the zero that closes the tag, so the three letters still match and only the
    // fourth byte is wrong. The reader has to compare all four.
    Bytes blank_tag = chunk("VXL", vxl10);
    blank_tag[3] = 0x20;
    // One byte over 1 MiB (1,048,576). It starts with a brace, so its size is the one thing left
    // to refuse.
    Bytes big_sidecar(1'048'577, ' ');
    big_sidecar[0] = '{';
    struct Case {
        const char* what;
        Bytes input;
        const char* error;
    };
    // Each input has a defect at a chosen stage. Seven bytes are one short of a header. The
    // sidecar is seven bytes long, so a declared 8 runs one past the end. A length of 0xFFFFFFFF
    // catches a bounds check done in 32 bits, where 8 + 0xFFFFFFFF wraps to 7 and would look as if
    // it fits. The empty VXL with a bad sidecar fixes the order of checks: the map is reported
    // first.
    const Case cases[] = {
        {"empty", {}, "the item has no VXL map data"},
        {"seven bytes", Bytes(7, 'V'), "the item ends inside a chunk header"},
        {"unknown tag after a VXL chunk", join({chunk("VXL", vxl10), chunk("ABC", {})}),
         "the item holds an unknown chunk at byte 18"},
        {"blank in place of the tag's zero", blank_tag,
         "the item holds an unknown chunk at byte 0"},
        {"five bytes after a chunk", join({chunk("VXL", vxl10), Bytes(5, 0)}),
         "the item ends inside a chunk header"},
        {"three stray bytes", join({chunk("VXL", vxl10), Bytes(3, 'x')}),
         "the item ends inside a chunk header"},
        {"VXL length past the end", chunk("VXL", vxl10, 11), "the item's VXL chunk is truncated"},
        {"UGC length past the end", join({chunk("VXL", vxl10), chunk("UGC", sidecar, 8)}),
         "the item's UGC chunk is truncated"},
        {"length near 4 GiB", chunk("VXL", vxl10, 0xFFFFFFFF), "the item's VXL chunk is truncated"},
        {"only VXL", chunk("VXL", vxl10), "the item has no UGC sidecar"},
        {"only UGC", chunk("UGC", sidecar), "the item has no VXL map data"},
        {"empty VXL", join({chunk("VXL", {}), chunk("UGC", sidecar)}),
         "the item's VXL map data is empty"},
        {"empty VXL before a bad sidecar", join({chunk("VXL", {}), chunk("UGC", bytes_of("["))}),
         "the item's VXL map data is empty"},
        {"array sidecar", join({chunk("VXL", vxl10), chunk("UGC", bytes_of("[1]"))}),
         "the item's UGC sidecar is not a JSON object under 1 MiB"},
        {"byte-order mark alone", join({chunk("VXL", vxl10), chunk("UGC", {0xEF, 0xBB, 0xBF})}),
         "the item's UGC sidecar is not a JSON object under 1 MiB"},
        {"empty sidecar", join({chunk("VXL", vxl10), chunk("UGC", {})}),
         "the item's UGC sidecar is not a JSON object under 1 MiB"},
        {"control byte before the brace",
         join({chunk("VXL", vxl10), chunk("UGC", bytes_of("\f{"))}),
         "the item's UGC sidecar is not a JSON object under 1 MiB"},
        {"sidecar over 1 MiB", join({chunk("VXL", vxl10), chunk("UGC", big_sidecar)}),
         "the item's UGC sidecar is not a JSON object under 1 MiB"},
    };
    for (const Case& c : cases) {
        // Starts with leftover text so that a reader which fails without setting the message is
        // caught.
        std::string error = "stale";
        EXPECT_FALSE(parse_zhq_container(c.input, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// Payloads must come back byte for byte: a byte-order mark and leading blanks are accepted in
// front of the brace but not stripped from the result.
TEST(WorkshopContainer, ReaderYieldsExactlyThePayloads) {
    const Bytes map{1, 2, 3, 4, 5};
    const Bytes other_map{9, 9};
    Bytes bom_sidecar{0xEF, 0xBB, 0xBF};
    for (char c : std::string(" \r\n\t{\"x\":2}"))
        bom_sidecar.push_back(static_cast<std::uint8_t>(c));
    // Exactly 1 MiB is still accepted; together with the 1,048,577-byte case above this makes the
    // limit inclusive.
    Bytes exact_sidecar(1'048'576, ' ');
    exact_sidecar[0] = '{';
    struct Case {
        const char* what;
        Bytes input;
        Bytes vxl;
        Bytes ugc;
    };
    // The sidecar check looks at the start and the size, not at the whole syntax, so "{ not json"
    // passes. Three stray bytes are harmless once both chunks have been read, although the same
    // tail after a lone VXL chunk is a defect. When a tag repeats before the other chunk arrives,
    // the later payload wins.
    const Case cases[] = {
        {"canonical with trailing junk",
         join({build_zhq_container(map, bytes_of("{}")), Bytes{'V', 'X', 'L'}}), map,
         bytes_of("{}")},
        {"UGC first", join({chunk("UGC", bytes_of("{ not json")), chunk("VXL", map)}), map,
         bytes_of("{ not json")},
        {"second VXL replaces the first",
         join({chunk("VXL", map), chunk("VXL", other_map), chunk("UGC", bytes_of("{}"))}),
         other_map, bytes_of("{}")},
        {"byte-order mark and blanks", join({chunk("VXL", map), chunk("UGC", bom_sidecar)}), map,
         bom_sidecar},
        {"sidecar of exactly 1 MiB", join({chunk("VXL", map), chunk("UGC", exact_sidecar)}), map,
         exact_sidecar},
    };
    for (const Case& c : cases) {
        // A successful parse must clear old text, not merely leave the message alone.
        std::string error = "stale";
        const auto parsed = parse_zhq_container(c.input, error);
        ASSERT_TRUE(parsed) << c.what << ": " << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(parsed->vxl, c.vxl) << c.what;
        EXPECT_EQ(parsed->ugc, c.ugc) << c.what;
    }
}

// ---- file reads and atomic writes ----------------------------------------------

TEST(WorkshopFiles, ReadChecksKindAndSizeFirst) {
    const TempDir dir;
    const fs::path exact = dir.write("exact", std::string(16, 'a'));
    const fs::path empty = dir.write("empty", "");
    fs::create_symlink(exact, dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here. A
    // reader that opened it in the ordinary way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::string error;
    // The limit is inclusive, 16 bytes against a limit of 16, and a link to a regular file is
    // followed. An empty file under a limit of 0 gives an empty buffer, which differs from the
    // empty optional that means failure.
    EXPECT_EQ(read_workshop_file(exact, 16, error), Bytes(16, 'a'));
    EXPECT_EQ(read_workshop_file(dir / "link", 16, error), Bytes(16, 'a'));
    EXPECT_EQ(read_workshop_file(empty, 0, error), Bytes{});
    EXPECT_EQ(error, "");
    struct Case {
        fs::path path;
        std::uint64_t limit;
        std::string error;
    };
    // The 16-byte file fails against a limit of 15. Anything that does not resolve to a regular
    // file shares one message, including a dangling link, and the message names the path as the
    // caller gave it.
    const Case cases[] = {
        {exact, 15, exact.native() + " is unreadable or too large"},
        {dir.path(), 99, dir.path().native() + " is not a file"},
        {dir / "missing", 99, (dir / "missing").native() + " is not a file"},
        {dir / "dangling", 99, (dir / "dangling").native() + " is not a file"},
        {dir / "fifo", 99, (dir / "fifo").native() + " is not a file"},  // never blocks
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(read_workshop_file(c.path, c.limit, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
}

TEST(WorkshopFiles, WriteReplacesThroughAFreshTemporaryAndNeverFollowsLinks) {
    const TempDir dir;
    const fs::path target = dir / "Subscribed_42.vxl";
    const fs::path partial = dir / ".Subscribed_42.vxl.partial";
    // The temporary sits beside its target: a rename can replace a file in one step only within
    // one filesystem. The leading dot also keeps it from matching a prefix such as
    // "Subscribed_42.".
    EXPECT_EQ(workshop_partial_path(target), partial);
    std::string error;
    ASSERT_TRUE(write_file_atomically(target, bytes_of("old"), error)) << error;

    // A stale temporary, and one planted as a link to a file elsewhere: both
    // are dropped, and the link's target keeps its bytes.
    const fs::path victim = dir.write("victim", "keep me");
    // Opening this name for writing in the usual way would follow the link and overwrite the
    // victim, so the old name has to be dropped before the temporary is created.
    fs::create_symlink(victim, partial);
    ASSERT_TRUE(write_file_atomically(target, bytes_of("new bytes"), error)) << error;
    EXPECT_EQ(testing::read_file(target), "new bytes");
    EXPECT_EQ(testing::read_file(victim), "keep me");
    // Asks about the name itself without following it, so even a link left behind would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));

    // Writing zero bytes over a long leftover makes any reuse without truncation visible, since
    // one surviving byte would end up in the target.
    dir.write(".Subscribed_42.vxl.partial", "leftover from a crash, longer than the new bytes");
    ASSERT_TRUE(write_file_atomically(target, Bytes{}, error)) << error;
    EXPECT_EQ(testing::read_file(target), "");
    EXPECT_FALSE(fs::exists(partial));

    // The parent folder is not created by the write, and the message names the temporary because
    // that is the file which could not be opened.
    const fs::path missing = dir / "nope" / "x.vxl";
    EXPECT_FALSE(write_file_atomically(missing, bytes_of("x"), error));
    EXPECT_EQ(error, "cannot write " + (dir / "nope" / ".x.vxl.partial").native());

    // A regular file cannot be renamed over a folder, so this fails at the last step, after the
    // temporary was written. The temporary must still be cleaned up.
    const fs::path folder = dir.make_dir("folder.vxl");
    EXPECT_FALSE(write_file_atomically(folder, bytes_of("x"), error));
    EXPECT_TRUE(error.starts_with("cannot replace " + folder.native() + ": ")) << error;
    // The system's reason follows the colon. Its wording is left open, but it must not be empty.
    EXPECT_GT(error.size(), ("cannot replace " + folder.native() + ": ").size());
    EXPECT_FALSE(fs::exists(dir / ".folder.vxl.partial"));
}

// ---- names and the index ------------------------------------------------------

TEST(WorkshopIndex, StemsRoundTripAndRefuseLookAlikes) {
    // Formatting and parsing must be exact inverses, so one id has one stem. The largest 64-bit
    // id, 18446744073709551615, parses; one more overflows and is refused instead of wrapping to
    // 0. Zero, leading zeros, other letter case and trailing text are refused too.
    EXPECT_EQ(workshop_subscribed_stem(42), "Subscribed_42");
    EXPECT_EQ(parse_workshop_subscribed_stem("Subscribed_42"), 42u);
    EXPECT_EQ(parse_workshop_subscribed_stem("Subscribed_18446744073709551615"),
              18446744073709551615ull);
    for (const char* stem :
         {"Subscribed_0", "Subscribed_007", "Subscribed_", "subscribed_42", "Subscribed_42.vxl",
          "Subscribed_18446744073709551616", "Subscribed_4a"})
        EXPECT_FALSE(parse_workshop_subscribed_stem(stem)) << stem;
}

TEST(WorkshopIndex, SafeNames) {
    // The length limit is 200 bytes, inclusive. Device names are matched without regard to case
    // and on the part before the first dot, so "nul.tar.gz" is refused while "conx" and "com10"
    // pass. The name with an embedded zero needs its explicit length, or the literal would shrink
    // to "a". Bytes above 0x7F pass, as in the two-byte UTF-8 letter of "carte-\xc3\xa9.vxl".
    const std::pair<std::string, bool> cases[] = {
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a..b", false},
        {" lead", false},
        {"trail ", false},
        {"trail.", false},
        {"CON", false},
        {"con.txt", false},
        {"Lpt9.vxl", false},
        {"nul.tar.gz", false},
        {"conx", true},
        {"com10", true},
        {"com0", true},
        {".hidden", true},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
        {"../a", false},
        {"a/b", false},
        {"a?b", false},
        {"a\x7f", false},
        {"carte-\xc3\xa9.vxl", true},
        {"Subscribed_42.vxl", true},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(workshop_safe_file_name(name), safe) << name;
}

TEST(WorkshopIndex, SaveThenLoadGivesTheSameEntries) {
    const TempDir dir;
    WorkshopIndex index;
    // Together the three entries touch the edges of the format: an ordinary one, the largest
    // 32-bit time with no files, and the largest id with the full eight names.
    index.entries[42] = {1700000000,
                         {"Subscribed_42.vxl", "Subscribed_42.txt", "Subscribed_42.ugc"}};
    index.entries[7] = {4294967295u, {}};
    index.entries[18446744073709551615ull] = {0, {"a", "b", "c", "d", "e", "f", "g", "h"}};
    const fs::path file = dir / workshop_index_file_name;
    std::string error;
    ASSERT_TRUE(save_workshop_index(file, index, error)) << error;
    EXPECT_EQ(load_workshop_index(file).entries, index.entries);
    // Id 42 was inserted before 7 but is written after it: lines come out in ascending id order,
    // so equal indexes give equal text. An entry without files ends right after its time.
    EXPECT_TRUE(testing::read_file(file).starts_with(
        "quarrion-workshop-index 1\n7 4294967295\n42 1700000000 Subscribed_42.vxl "));
    EXPECT_EQ(serialize_workshop_index({}), "quarrion-workshop-index 1\n");
}

TEST(WorkshopIndex, ReaderDropsWhatItCannotUse) {
    const std::string header = "quarrion-workshop-index 1\n";
    struct Case {
        const char* what;
        std::string text;
        std::map<std::uint64_t, WorkshopIndexEntry> entries;
    };
    // A line is an id, a time and up to eight names. The header must be the very first line, while
    // a carriage return before the line break is tolerated. The time 4294967296 is one past 32
    // bits, and "9" has no time at all, so both lines go. Leading zeros are fine here, unlike in a
    // stem. In the line for id 3 the two unsafe names do not use up places: n1 to n8 stay and n9
    // and n10 are cut.
    const Case cases[] = {
        {"header only", header, {}},
        {"other version", "quarrion-workshop-index 2\n5 1 a\n", {}},
        {"blank first line", "\n" + header + "5 1 a\n", {}},
        {"empty", "", {}},
        {"carriage returns", "quarrion-workshop-index 1\r\n5 1 a\r\n", {{5, {1, {"a"}}}}},
        {"refused ids and times",
         header + "0 1 a\n-7 1 a\n+7 1 a\n7x 1 a\n8 4294967296 a\n18446744073709551616 1 a\n9\n",
         {}},
        {"leading zeros", header + "007 5", {{7, {5, {}}}}},
        {"unsafe names dropped before the limit",
         header + "3 1 ../x a/b n1 n2 n3 n4 n5 n6 n7 n8 n9 n10\n",
         {{3, {1, {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}}}}},
        {"a ninth file is dropped",
         header + "4 1 a b c d e f g h i\n",
         {{4, {1, {"a", "b", "c", "d", "e", "f", "g", "h"}}}}},
        {"later line wins", header + "6 1 a\n6 2 b\n", {{6, {2, {"b"}}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_workshop_index(c.text).entries, c.entries) << c.what;

    std::string many = header;
    // One id more than the cap of 4096, so id 4097 is dropped. The extra line for id 1 comes when
    // the index is already full and is ignored as well, leaving its time at 1 instead of 99. A
    // later line therefore wins only while there is room.
    for (int id = 1; id <= 4097; ++id)
        many += std::to_string(id) + " 1\n";
    many += "1 99 late\n";
    const WorkshopIndex full = parse_workshop_index(many);
    EXPECT_EQ(full.entries.size(), 4096u);
    EXPECT_EQ(full.entries.at(1).time_updated, 1u);
}

TEST(WorkshopIndex, OversizedOrForeignFilesLoadEmpty) {
    const TempDir dir;
    std::string big = "quarrion-workshop-index 1\n5 1 a\n";
    // Padded with line breaks to one byte over 1 MiB. The header and entry stay valid, so only the
    // size can make the load come back empty; cut to exactly 1 MiB further down, the same text
    // yields its one entry.
    big.resize(1'048'577, '\n');
    EXPECT_TRUE(load_workshop_index(dir.write("big", big)).entries.empty());
    EXPECT_TRUE(load_workshop_index(dir / "missing").entries.empty());
    EXPECT_TRUE(load_workshop_index(dir.make_dir("folder")).entries.empty());
    big.resize(1'048'576);
    EXPECT_EQ(load_workshop_index(dir.write("limit", big)).entries.size(), 1u);
}

// ---- installed maps --------------------------------------------------------------

class WorkshopInstall : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it. The folder is only named here, not
    // created, which lets a test tell whether an install made it.
    fs::path maps = dir / "ugc" / "maps";
    std::string error;
    // The eight-byte PNG signature and one byte more, the shortest preview these tests expect to
    // be kept.
    const Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x01};

    Bytes item(std::string_view map, std::string_view sidecar) const {
        return build_zhq_container(bytes_of(map), bytes_of(sidecar));
    }
    // Directory iteration has no fixed order, hence the sort. Hidden names are listed too, so a
    // forgotten temporary would break an exact comparison.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(maps))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WorkshopInstall, WritesTheItemsFilesAndListsThemInOrder) {
    const auto with_png = install_workshop_map(maps, 42, 1700, item("MAP", "{}"), png, error);
    ASSERT_TRUE(with_png) << error;
    EXPECT_EQ(with_png->time_updated, 1700u);
    // The order of this list is part of the result: map, preview if there is one, then the
    // sidecar, which is stored twice with the same bytes as .txt and .ugc.
    EXPECT_EQ(with_png->files,
              (std::vector<std::string>{"Subscribed_42.vxl", "Subscribed_42.png",
                                        "Subscribed_42.txt", "Subscribed_42.ugc"}));
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "MAP");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.txt"), "{}");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.ugc"), "{}");
    EXPECT_TRUE(workshop_entry_files_present(maps, *with_png));

    // The update has no preview (8 bytes are not enough): the old one goes.
    const Bytes short_png(png.begin(), png.begin() + 8);
    const auto without =
        install_workshop_map(maps, 42, 1800, item("MAP2", "{ }"), short_png, error);
    ASSERT_TRUE(without) << error;
    EXPECT_EQ(without->files, (std::vector<std::string>{"Subscribed_42.vxl", "Subscribed_42.txt",
                                                        "Subscribed_42.ugc"}));
    // The folder must match the returned list: a stale preview left here would belong to no index
    // entry.
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"Subscribed_42.txt", "Subscribed_42.ugc",
                                                        "Subscribed_42.vxl"}));
}

TEST_F(WorkshopInstall, RefusedItemsCreateNothing) {
    // The container is valid here, so the id of 0 alone causes the refusal.
    EXPECT_FALSE(install_workshop_map(maps, 0, 1, item("M", "{}"), {}, error));
    EXPECT_EQ(error, "an item without a published file id");
    // Eight bytes make one full header, so the reader gets as far as the tag instead of reporting
    // a short header.
    EXPECT_FALSE(install_workshop_map(maps, 5, 1, bytes_of("junk1234"), {}, error));
    EXPECT_EQ(error, "the item holds an unknown chunk at byte 0");
    // Both refusals come before the first change to the disk, so not even the maps folder appears.
    EXPECT_FALSE(fs::exists(maps));
}

TEST_F(WorkshopInstall, AFailedUpdateKeepsTheOldMapWhole) {
    ASSERT_TRUE(install_workshop_map(maps, 42, 1, item("OLD", "{\"v\":1}"), png, error)) << error;
    // The sidecar's temporary cannot be created: a folder sits in its place.
    fs::create_directory(maps / ".Subscribed_42.ugc.partial");
    // The map still reads OLD although its own temporary could be written: the files have to be
    // staged completely before the first one is renamed. Renaming each as it is written would
    // leave a new map beside an old sidecar.
    EXPECT_FALSE(install_workshop_map(maps, 42, 2, item("NEW", "{\"v\":2}"), {}, error));
    EXPECT_EQ(error, "cannot write " + (maps / ".Subscribed_42.ugc.partial").native());
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "OLD");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.txt"), "{\"v\":1}");
    // The update carries no preview, yet the old one may go only after the new files are in place,
    // so a failed update must leave it.
    EXPECT_TRUE(fs::exists(maps / "Subscribed_42.png"));
    for (const char* leftover : {".Subscribed_42.vxl.partial", ".Subscribed_42.txt.partial"})
        EXPECT_FALSE(fs::exists(maps / leftover)) << leftover;
}

TEST(WorkshopInstallOnAFullDisk, AnUpdateThatCannotBeWrittenKeepsTheOldMapAndSaysWhy) {
    testing::FullDisk disk(1024 * 1024);
    const fs::path maps = disk / "maps";
    fs::create_directories(maps);
    const Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x01};
    std::string error;
    const auto old_entry = install_workshop_map(
        maps, 42, 1, build_zhq_container(bytes_of("OLD"), bytes_of("{\"v\":1}")), png, error);
    ASSERT_TRUE(old_entry) << error;
    WorkshopIndex index;
    index.entries[42] = *old_entry;
    ASSERT_TRUE(save_workshop_index(maps / workshop_index_file_name, index, error)) << error;
    // Kept as text so that the index can later be compared byte for byte, not just entry by entry.
    const std::string index_text = testing::read_file(maps / workshop_index_file_name);

    disk.fill();
    const Bytes big_map(512 * 1024, 'N');
    EXPECT_FALSE(
        install_workshop_map(maps, 42, 2, build_zhq_container(big_map, bytes_of("{}")), {}, error));
    // Copied because the index save below writes into the same string.
    const std::string install_error = error;
    WorkshopIndex next = index;
    next.entries[42].time_updated = 2;
    next.entries[43] = {1, {"Subscribed_43.vxl"}};
    // The result is kept and checked only after the space is released, so no assertion or read
    // runs while the disk is full.
    const bool index_saved = save_workshop_index(maps / workshop_index_file_name, next, error);
    disk.release();

    const std::string partial = (maps / ".Subscribed_42.vxl.partial").native();
    // Either reason is accepted: no space left on the device, or a file grown past the size
    // allowed. The message must name the temporary, which shows that the write failed before the
    // target was touched.
    EXPECT_TRUE(install_error == "writing " + partial + " failed: " + std::strerror(ENOSPC) ||
                install_error == "writing " + partial + " failed: " + std::strerror(EFBIG))
        << install_error;
    EXPECT_FALSE(index_saved);
    EXPECT_NE(error, "");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "OLD");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.txt"), "{\"v\":1}");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.png"), std::string(png.begin(), png.end()));
    EXPECT_EQ(testing::read_file(maps / workshop_index_file_name), index_text);
    // A partial file kept after a failed write would go on using the space that ran out, so
    // neither the install nor the index save may leave one.
    for (const auto& entry : fs::directory_iterator(maps))
        EXPECT_FALSE(entry.path().filename().native().ends_with(".partial")) << entry.path();
}

TEST_F(WorkshopInstall, AnInstallKilledMidWriteLeavesEachFileOldOrNewAndWhole) {
    // Killed while the map's temporary fills, and at the first file renamed
    // into place (the others are still old then, or new).
    struct Case {
        const char* when;
        std::uint32_t mask;
        const char* prefix;
    };
    const Case cases[] = {
        {"while the map is staged", IN_MODIFY, ".Subscribed_42.vxl.partial"},
        {"at the first file renamed into place", IN_MOVED_TO, "Subscribed_42."},
    };
    // The two maps differ in both length and letter, so a cut or mixed file equals neither.
    const std::string old_map(64 * 1024, 'o');
    const std::string new_map(8 * 1024 * 1024, 'n');
    const Bytes new_item = item(new_map, "{\"v\":2}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // Each case starts from a complete old install, otherwise files from the previous kill
        // could pass for this one's result.
        fs::remove_all(maps);
        fs::create_directories(maps);
        ASSERT_TRUE(install_workshop_map(maps, 42, 1, item(old_map, "{\"v\":1}"), png, error))
            << error;
        ASSERT_EQ(testing::kill_writer_at(maps, c.mask, c.prefix,
                                          [&] {
                                              // The outcome is ignored on purpose; the test judges
                                              // only what is left on disk.
                                              std::string ignored;
                                              (void)install_workshop_map(maps, 42, 2, new_item, {},
                                                                         ignored);
                                          }),
                  "");
        const std::string map = testing::read_file(maps / "Subscribed_42.vxl");
        EXPECT_TRUE(map == old_map || map == new_map) << map.size() << " bytes";
        // Each sidecar file is checked by itself. The replacement is atomic per file and not for
        // the set, so a new .txt beside an old .ugc is an allowed result.
        for (const char* name : {"Subscribed_42.txt", "Subscribed_42.ugc"}) {
            const std::string text = testing::read_file(maps / name);
            EXPECT_TRUE(text == "{\"v\":1}" || text == "{\"v\":2}") << name << ": " << text;
        }
    }
}

TEST_F(WorkshopInstall, AnIndexSaveKilledMidWriteLeavesTheOldOrTheNewIndex) {
    fs::create_directories(maps);
    const fs::path file = maps / workshop_index_file_name;
    WorkshopIndex old_index;
    old_index.entries[1] = {1, {"Subscribed_1.vxl"}};
    ASSERT_TRUE(save_workshop_index(file, old_index, error)) << error;
    WorkshopIndex new_index;
    // Fills the index to its cap but not beyond, since the loader would drop the surplus and the
    // comparison with new_index would fail. At 4096 entries a line is at most 67 bytes, about 268
    // KiB in all, well below the 1 MiB the loader accepts.
    for (std::uint64_t id = 1; id <= workshop_limits::max_index_entries; ++id)
        new_index.entries[id] = {
            2,
            {workshop_subscribed_stem(id) + ".vxl", workshop_subscribed_stem(id) + ".txt",
             workshop_subscribed_stem(id) + ".ugc"}};
    ASSERT_EQ(testing::kill_writer_at(maps, IN_MODIFY, std::string(".") + workshop_index_file_name,
                                      [&] {
                                          std::string ignored;
                                          (void)save_workshop_index(file, new_index, ignored);
                                      }),
              "");
    // The loader skips lines it cannot use, so a torn index would not fail to load. It would show
    // up as a set of entries equal to neither index, which is why whole maps are compared.
    const WorkshopIndex left = load_workshop_index(file);
    EXPECT_TRUE(left.entries == old_index.entries || left.entries == new_index.entries)
        << left.entries.size() << " entries";
}

TEST_F(WorkshopInstall, RemoveDeletesOnlyTheItemsOwnSafeNames) {
    // The names differ in letter case, suffix or id, so this needs a filesystem that tells .vxl
    // from .VXL.
    for (const char* name : {"Subscribed_42.vxl", "Subscribed_42.VXL", "Subscribed_42.vxl.bak",
                             "Subscribed_43.vxl", "Subscribed_42.ugc"})
        dir.write(fs::path("ugc/maps") / name, "x");
    const fs::path outside = dir.write("Subscribed_42.vxl", "outside");
    // A link planted under the item's own name is left, and so is its target.
    const fs::path victim = dir.write("victim.txt", "keep");
    fs::create_symlink(victim, maps / "Subscribed_42.txt");
    const WorkshopIndexEntry entry{
        1,
        {"Subscribed_42.vxl", "Subscribed_42.VXL", "Subscribed_42.vxl.bak", "Subscribed_43.vxl",
         "../Subscribed_42.vxl", "Subscribed_42.txt", "Subscribed_42.png", "Subscribed_42.ugc"}};
    // Only the .vxl and the .ugc are deleted and counted. Being listed in the entry is not enough:
    // the wrong case, the extra suffix and the other id are passed over, the link is not a regular
    // file, and the .png does not exist, so it adds nothing to the count.
    EXPECT_EQ(remove_workshop_map(maps, 42, entry), 2u);
    EXPECT_EQ(folder_names(),
              (std::vector<std::string>{"Subscribed_42.VXL", "Subscribed_42.txt",
                                        "Subscribed_42.vxl.bak", "Subscribed_43.vxl"}));
    EXPECT_EQ(testing::read_file(outside), "outside");
    EXPECT_EQ(testing::read_file(victim), "keep");
    EXPECT_EQ(remove_workshop_map(maps, 42, entry), 0u);  // already gone: not counted
}

TEST_F(WorkshopInstall, PresenceNeedsEveryListedRegularFile) {
    dir.write("ugc/maps/a.vxl", "x");
    dir.make_dir("ugc/maps/folder.vxl");
    fs::create_symlink(maps / "a.vxl", maps / "link.vxl");
    struct Case {
        std::vector<std::string> files;
        bool present;
    };
    // An entry without files counts as absent, not as trivially complete. A link to a regular file
    // counts as present here, although removal leaves links alone.
    const Case cases[] = {
        {{}, false},
        {{"a.vxl", "missing.vxl"}, false},
        {{"a.vxl", "folder.vxl"}, false},
        {{"a.vxl", "link.vxl"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workshop_entry_files_present(maps, {1, c.files}), c.present) << c.files.size();
}

}  // namespace
}  // namespace quarrion::platform
