/*
 * Extracts archives into temporary folders and checks the files, the error text and the progress
 * calls that result. Well-formed archives come partly from Python's zipfile, as an independent
 * writer, while malformed ones come from make_zip with single fields overridden. Most tests go
 * through the extract helper, which records the progress calls and can cancel. The tests tell two
 * kinds of refusal apart: a bad name, type or declared size stops the run before anything is
 * written, while a member whose data or local header turns out bad leaves the members before it on
 * disk.
 */
#include "updater/codecs/zip_archive.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/codecs/zip_fixture.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;
using fixtures::make_zip;
using fixtures::ZipEntry;
using fixtures::ZipOptions;
using testing::TempDir;

// Outcome of one run; calls holds the (done, total) byte pairs in the order the progress callback
// received them.
struct Extraction {
    bool ok = false;
    std::string error;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
};

// Runs one extraction with the error preset to "untouched", so a test can see whether success left
// it alone. A negative stop_after_calls never cancels. Otherwise the callback returns false once
// that many calls were made, counting the current one: with 1, the first call already cancels.
Extraction extract(const fs::path& archive, const fs::path& destination,
                   int stop_after_calls = -1) {
    Extraction result;
    result.error = "untouched";
    result.ok = extract_zip_archive(
        archive, destination, result.error, [&](std::uint64_t done, std::uint64_t total) {
            result.calls.emplace_back(done, total);
            return stop_after_calls < 0 || static_cast<int>(result.calls.size()) < stop_after_calls;
        });
    return result;
}

std::size_t count_entries(const fs::path& folder) {
    std::error_code ec;
    // The iterator below throws on a folder that does not exist, and a refused archive may leave
    // no destination at all.
    if (!fs::exists(folder, ec)) return 0;
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it)
        ++n;
    return n;
}

// Lets a case table change one option inside an expression. A plain function pointer is enough,
// since the lambdas passed in capture nothing.
ZipOptions options_with(void (*edit)(ZipOptions&)) {
    ZipOptions options;
    edit(options);
    return options;
}

// Unlike a bare ZipEntry, which is stored (method 0), entries made here are deflated unless a test
// asks otherwise.
ZipEntry file(std::string name, std::string data, std::uint16_t method = 8) {
    ZipEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    return e;
}

// The upper 16 bits of the external attributes hold the Unix mode, here a directory with 0755. The
// name is used as given, so the caller supplies the closing separator.
ZipEntry folder(std::string name) {
    ZipEntry e;
    e.name = std::move(name);
    e.external = 040755u << 16;
    return e;
}

TEST(ZipArchive, ExtractsAnArchiveWrittenByPython) {
    TempDir dir;
    const fs::path archive = dir / "made.zip";
    const std::string script = R"(
import sys, zipfile, random
random.seed(5)
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('top/'), b'')
    z.writestr('top/readme.txt', b'hello\n' * 1000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('top/data/random.bin', bytes(random.getrandbits(8) for _ in range(70000)), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('top/data/stored.bin', b'stored bytes', compress_type=zipfile.ZIP_STORED)
    z.writestr('top/empty.txt', b'', compress_type=zipfile.ZIP_DEFLATED)
    info = zipfile.ZipInfo('top/run.sh')
    info.external_attr = 0o100755 << 16
    z.writestr(info, b'#!/bin/sh\necho hi\n', compress_type=zipfile.ZIP_DEFLATED)
    info = zipfile.ZipInfo('top/plain.sh')
    info.external_attr = 0o100644 << 16
    z.writestr(info, b'not executable\n')
)";
    // With -c, the argument after the script becomes sys.argv[1], the archive path.
    const auto made = testing::run_process("/usr/bin/python3", {"-c", script, archive.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;

    // Neither folder exists yet, so extraction has to create both levels.
    const fs::path out = dir / "out" / "nested";
    const Extraction result = extract(archive, out);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.error, "untouched");
    EXPECT_EQ(testing::read_file(out / "top/readme.txt"), [] {
        std::string s;
        for (int i = 0; i < 1000; ++i)
            s += "hello\n";
        return s;
    }());
    EXPECT_EQ(fs::file_size(out / "top/data/random.bin"), 70000u);
    EXPECT_EQ(testing::read_file(out / "top/data/stored.bin"), "stored bytes");
    EXPECT_TRUE(fs::is_regular_file(out / "top/empty.txt"));
    EXPECT_EQ(fs::file_size(out / "top/empty.txt"), 0u);

    // The owner-execute bit of a Unix member is restored; others stay plain.
    struct stat info {};
    ASSERT_EQ(::stat((out / "top/run.sh").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(::stat((out / "top/plain.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH), 0u);

    // Once per regular file, non-decreasing, ending at the total.
    ASSERT_EQ(result.calls.size(), 6u);
    // The six calls are readme.txt, random.bin, stored.bin, empty.txt, run.sh and plain.sh; the
    // folder top/ makes none. The empty file adds no bytes, so two calls in a row may report the
    // same count.
    for (std::size_t i = 1; i < result.calls.size(); ++i) {
        EXPECT_GE(result.calls[i].first, result.calls[i - 1].first);
    }
    EXPECT_EQ(result.calls.back().first, result.calls.back().second);

    // Compare every file against Python's own reading of the archive.
    const auto listed = testing::run_process(
        "/usr/bin/python3",
        {"-c",
         "import sys, zipfile, hashlib\nfor i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    print(i.filename, len(zipfile.ZipFile(sys.argv[1]).read(i)))",
         archive.string()});
    ASSERT_EQ(listed.exit_status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string name;
    std::uint64_t size = 0;
    // Reads name and size pairs separated by white space, which works because no name in this
    // archive contains a space.
    while (lines >> name >> size) {
        if (name.ends_with('/')) {
            EXPECT_TRUE(fs::is_directory(out / name)) << name;
        } else {
            EXPECT_EQ(fs::file_size(out / name), size) << name;
        }
    }
}

TEST(ZipArchive, EndRecordSearch) {
    TempDir dir;
    const std::string empty_record = make_zip({});
    // An archive without entries is the end record alone: a 4-byte signature, four 16-bit fields,
    // two 32-bit fields and the 16-bit comment length make 22 bytes. The cases of 21 and 22 bytes
    // below rest on this size.
    ASSERT_EQ(empty_record.size(), 22u);

    // An empty error means that the archive must extract without failure.
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    // The comment length has 16 bits, so at most 65535 bytes can follow the record. With 65536 the
    // signature lies one byte beyond where a valid record can start.
    std::string record_then_65536 = empty_record + std::string(65536, 'x');
    // The counterpart at the limit: 65535 bytes of comment follow the record, and it must still be
    // found.
    std::string full_comment =
        make_zip({file("a.txt", "A")},
                 options_with([](ZipOptions& o) { o.comment = std::string(65535, 'c'); }));
    // The later cases each override one end-record field. 0xFFFF entries and offset 0xFFFFFFFF are
    // the marks that send a reader to ZIP64 records. A size of 5000 is larger than the whole file,
    // a count of 2 asks for an entry beyond the single one written, and offset 0 points at a local
    // header, whose signature is not that of a directory entry.
    const Case cases[] = {
        {"21 bytes", std::string(21, 'x'), "not a ZIP archive (too small)"},
        {"empty file", "", "not a ZIP archive (too small)"},
        {"22 bytes without signature", std::string(22, 'x'),
         "not a ZIP archive (no end-of-central-directory record)"},
        {"record beyond the longest comment", record_then_65536,
         "not a ZIP archive (no end-of-central-directory record)"},
        {"full comment", full_comment, ""},
        {"only an empty record", empty_record, ""},
        {"ZIP64 entry count",
         make_zip({}, options_with([](ZipOptions& o) { o.entry_count = 0xFFFF; })),
         "ZIP64 archives are not supported (keep packages below 4 GB and 65535 files)"},
        {"ZIP64 directory offset",
         make_zip({}, options_with([](ZipOptions& o) { o.directory_offset = 0xFFFFFFFF; })),
         "ZIP64 archives are not supported (keep packages below 4 GB and 65535 files)"},
        {"directory past the end",
         make_zip({file("a", "A")}, options_with([](ZipOptions& o) { o.directory_size = 5000; })),
         "corrupt ZIP central directory"},
        {"more entries than written",
         make_zip({file("a", "A")}, options_with([](ZipOptions& o) { o.entry_count = 2; })),
         "corrupt ZIP central directory entry"},
        {"directory at the wrong place",
         make_zip({file("a", "A")}, options_with([](ZipOptions& o) { o.directory_offset = 0; })),
         "corrupt ZIP central directory entry"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path archive = dir.write("case" + std::to_string(n) + ".zip", c.bytes);
        // The counter moves on here, after the archive name has used it, so the archive and folder
        // of a case share a number.
        const fs::path out = dir / ("out" + std::to_string(n++));
        const Extraction result = extract(archive, out);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok) << c.what << ": " << result.error;
            // Even an archive without entries must leave the destination folder in place.
            EXPECT_TRUE(fs::is_directory(out)) << c.what;
        } else {
            EXPECT_FALSE(result.ok) << c.what;
            EXPECT_EQ(result.error, c.error) << c.what;
        }
    }
    // case5.zip is the "only an empty record" case, found by its position in the table: a case
    // inserted before it shifts the number.
    const Extraction empty = extract(dir / "case5.zip", dir / "fresh");
    EXPECT_TRUE(empty.calls.empty());
}

TEST(ZipArchive, EntryCountLimit) {
    TempDir dir;
    // 65534 is the largest count below the ZIP64 mark 0xFFFF. The entries all name the same
    // folder, so a folder that already exists must be accepted again.
    std::vector<ZipEntry> entries(65534, folder("d/"));
    const Extraction most = extract(dir.write("most.zip", make_zip(entries)), dir / "most");
    EXPECT_TRUE(most.ok) << most.error;
    EXPECT_TRUE(fs::is_directory(dir / "most" / "d"));
}

TEST(ZipArchive, UnsafeEntriesWriteNothing) {
    TempDir dir;
    struct Case {
        ZipEntry bad;
        std::string error;
    };
    // Mode 0120777 marks a Unix symbolic link, and the data "/etc/passwd" would be its target.
    ZipEntry link = file("link", "/etc/passwd", 0);
    link.external = 0120777u << 16;
    ZipEntry encrypted = file("secret", "x", 0);
    // Bit 0 of the flags marks an encrypted member.
    encrypted.flags = 1;
    // In this and the next two entries one field holds 0xFFFFFFFF, the mark that the real value is
    // in a ZIP64 extra field.
    ZipEntry zip64_size = file("big", "x", 0);
    zip64_size.uncompressed_size = 0xFFFFFFFF;
    ZipEntry zip64_compressed = file("big", "x", 0);
    zip64_compressed.compressed_size = 0xFFFFFFFF;
    ZipEntry zip64_offset = file("big", "x", 0);
    zip64_offset.local_offset = 0xFFFFFFFF;
    ZipEntry too_large = file("huge", "x", 0);
    // One byte over 2 GiB. AcceptedNames holds the other side of the limit, where exactly
    // 2147483648 passes this check.
    too_large.uncompressed_size = 2147483649u;
    // 0x81 cannot start a UTF-8 sequence, and bit 11 of the flags declares the name to be UTF-8.
    // Without that bit the same byte is a valid code page 437 letter, as AcceptedNames shows.
    ZipEntry bad_utf8 = file("\x81name", "x", 0);
    bad_utf8.flags = 1u << 11;
    // The link message shows the name as stored, with its backslash, whereas the messages about
    // escaping names show it with forward slashes.
    ZipEntry backslash_link = file("a\\link", "x", 0);
    backslash_link.external = 0120777u << 16;
    // A NUL byte would cut the name short for the file system, under either
    // name encoding.
    ZipEntry nul_utf8 = file(std::string("good\0evil", 9), "x", 0);
    nul_utf8.flags = 1u << 11;
    // The explicit length keeps the bytes after the NUL, which a constructor from a plain literal
    // would drop. Cut at the NUL, this name would become "..", the parent folder.
    ZipEntry nul_climb = file(std::string("..\0/x", 5), "x", 0);
    nul_climb.flags = 1u << 11;
    // The names cover climbing with either separator, absolute paths, a colon anywhere in the
    // name, the bare parent and the empty name. "a\0b" carries no UTF-8 flag, so it takes the code
    // page 437 route to the same refusal.
    const Case cases[] = {
        {file("../x", "x"), "ZIP member escapes the destination: ../x"},
        {file("a/../../x", "x"), "ZIP member escapes the destination: a/../../x"},
        {file("a\\..\\x", "x"), "ZIP member escapes the destination: a/../x"},
        {file("/etc/x", "x"), "ZIP member escapes the destination: /etc/x"},
        {file("\\x", "x"), "ZIP member escapes the destination: /x"},
        {file("C:x", "x"), "ZIP member escapes the destination: C:x"},
        {file("a:b", "x"), "ZIP member escapes the destination: a:b"},
        {file("..", "x"), "ZIP member escapes the destination: .."},
        {file("", "x"), "ZIP member escapes the destination: "},
        {nul_utf8, "ZIP member escapes the destination: good\\x00evil"},
        {nul_climb, "ZIP member escapes the destination: ..\\x00/x"},
        {file(std::string("a\0b", 3), "x"), "ZIP member escapes the destination: a\\x00b"},
        {link, "ZIP member is a symbolic link: link"},
        {backslash_link, "ZIP member is a symbolic link: a\\link"},
        {encrypted, "encrypted ZIP members are not supported"},
        {zip64_size, "ZIP64 members are not supported"},
        {zip64_compressed, "ZIP64 members are not supported"},
        {zip64_offset, "ZIP64 members are not supported"},
        {too_large, "ZIP member is too large: huge"},
        {bad_utf8, "ZIP member name is not valid UTF-8: \\x81name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The bad entry comes last: the first pass still refuses before writing.
        const fs::path archive = dir.write("bad" + std::to_string(n) + ".zip",
                                           make_zip({file("ok.txt", "fine"), c.bad}));
        const fs::path out = dir / ("out" + std::to_string(n++));
        const Extraction result = extract(archive, out);
        EXPECT_FALSE(result.ok) << c.error;
        EXPECT_EQ(result.error, c.error);
        // ok.txt precedes the bad entry and is valid, so a count of 0 shows that no member was
        // written before the refusal.
        EXPECT_EQ(count_entries(out), 0u) << c.error;
    }
}

TEST(ZipArchive, AcceptedNames) {
    TempDir dir;
    ZipEntry foreign_link = file("made-elsewhere", "data", 0);
    // The high byte names the system that made the entry. With 0 there, the link mode set below is
    // ignored and the member becomes an ordinary file.
    foreign_link.made_by = 0x0014;  // FAT: the mode bits mean nothing
    foreign_link.external = 0120777u << 16;
    // Without flag bit 11 the name is code page 437, where 0x81 is a u with two dots. The file
    // must therefore appear under its UTF-8 bytes C3 BC.
    ZipEntry cp437 = file("\x81.txt", "cp437", 0);
    ZipEntry utf8 = file("\xC3\xA9t\xC3\xA9.txt", "utf8", 0);
    utf8.flags = 1u << 11;
    ZipEntry at_limit = file("limit", "x", 0);
    at_limit.uncompressed_size = 2147483648u;  // passes the size check, then fails as stored
    // at_limit comes last because it is meant to fail: the members before it must be on disk by
    // then, which the checks below rely on.
    const fs::path archive = dir.write(
        "names.zip", make_zip({file("a/./b", "1"), file("a//c", "2"), file("..a/b..c", "3"),
                               folder("dir\\"), foreign_link, cp437, utf8, at_limit}));
    const Extraction result = extract(archive, dir / "out");
    EXPECT_FALSE(result.ok);
    // The declared 2 GiB does not match the single stored byte, and this message shows that the
    // run got past the size limit and as far as the data.
    EXPECT_EQ(result.error, "corrupt stored ZIP member: limit");
    // "." and empty path elements are dropped, so "a/./b" lands in a/b and "a//c" in a/c. Dots
    // inside a longer element, as in "..a", are kept.
    EXPECT_EQ(testing::read_file(dir / "out/a/b"), "1");
    EXPECT_EQ(testing::read_file(dir / "out/a/c"), "2");
    EXPECT_EQ(testing::read_file(dir / "out/..a/b..c"), "3");
    // The entry was named "dir\", so a closing backslash marks a folder just as a slash does.
    EXPECT_TRUE(fs::is_directory(dir / "out/dir"));
    EXPECT_EQ(testing::read_file(dir / "out/made-elsewhere"), "data");
    EXPECT_EQ(testing::read_file(dir / "out" / "\xC3\xBC.txt"), "cp437");
    EXPECT_EQ(testing::read_file(dir / "out" / "\xC3\xA9t\xC3\xA9.txt"), "utf8");
}

TEST(ZipArchive, MemberFailuresKeepEarlierMembers) {
    TempDir dir;
    // A stored member has equal sizes by definition, so declaring 4 for 3 bytes contradicts
    // itself.
    ZipEntry stored_sizes = file("s.bin", "abc", 0);
    stored_sizes.uncompressed_size = 4;
    ZipEntry empty_deflate = file("d.bin", "abc", 8);
    // An empty vector is not the same as none: the member gets no data bytes at all, while its CRC
    // and uncompressed size still describe "abc".
    empty_deflate.raw_data = std::vector<std::uint8_t>{};
    ZipEntry bad_crc = file("crc.bin", "abc", 8);
    // The data inflates correctly here, so the checksum alone can reveal the mismatch.
    bad_crc.crc = 12345;
    ZipEntry far_header = file("far.bin", "abc", 0);
    far_header.local_offset = 10'000'000;
    ZipEntry method12 = file("m.bin", "abc", 12);
    method12.raw_data = std::vector<std::uint8_t>{'a', 'b', 'c'};
    ZipEntry past_end = file("cut.bin", "abc", 0);
    past_end.compressed_size = 100000;
    ZipEntry broken_stream = file("broken.bin", "abc", 8);
    // Deflate reads bits from the lowest up: 0x07 sets the final-block bit and then gives block
    // type 3, which the format reserves.
    broken_stream.raw_data = std::vector<std::uint8_t>{0x07};
    struct Case {
        ZipEntry bad;
        std::string error;
    };
    const Case cases[] = {
        {stored_sizes, "corrupt stored ZIP member: s.bin"},
        {empty_deflate, "d.bin: truncated deflate data"},
        {broken_stream, "broken.bin: invalid deflate block type"},
        {bad_crc, "CRC mismatch in ZIP member: crc.bin"},
        {far_header, "corrupt ZIP local header: far.bin"},
        {method12, "unsupported ZIP compression method 12: m.bin"},
        {past_end, "truncated ZIP member: cut.bin"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path archive = dir.write("m" + std::to_string(n) + ".zip",
                                           make_zip({file("first.txt", "first"), c.bad}));
        const fs::path out = dir / ("out" + std::to_string(n++));
        const Extraction result = extract(archive, out);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // Nothing is rolled back: these faults come to light when the member itself is read, after
        // first.txt was written in full.
        EXPECT_EQ(testing::read_file(out / "first.txt"), "first") << c.error;
    }
}

TEST(ZipArchive, ProgressAndCancel) {
    TempDir dir;
    const fs::path archive = dir.write(
        "p.zip",
        make_zip({folder("d/"), file("d/one", "11"), file("d/two", "2222"), file("three", "333")}));
    // The callback refuses on its first call, which comes after d/one is complete. That file
    // stays, and d/two is never started.
    const Extraction cancelled = extract(archive, dir / "cancelled", 1);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "cancelled");
    ASSERT_EQ(cancelled.calls.size(), 1u);
    EXPECT_EQ(cancelled.calls[0], (std::pair<std::uint64_t, std::uint64_t>{2, 9}));
    EXPECT_EQ(testing::read_file(dir / "cancelled/d/one"), "11");
    EXPECT_FALSE(fs::exists(dir / "cancelled/d/two"));

    const Extraction all = extract(archive, dir / "all");
    ASSERT_TRUE(all.ok) << all.error;
    // The total is 2 + 4 + 3 = 9 uncompressed bytes, known from the first call on. The folder d/
    // adds no call.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{2, 9}, {6, 9}, {9, 9}};
    EXPECT_EQ(all.calls, expected);

    std::string error;
    // The progress callback may be left out altogether.
    EXPECT_TRUE(extract_zip_archive(archive, dir / "no-progress", error));
    EXPECT_EQ(testing::read_file(dir / "no-progress/three"), "333");
}

TEST(ZipArchive, ReplacesAndRefusesTargets) {
    TempDir dir;
    // Two members share one name; the later one wins and replaces the file just written.
    const fs::path twice =
        dir.write("twice.zip", make_zip({file("same", "old"), file("same", "new")}));
    const Extraction replaced = extract(twice, dir / "out");
    ASSERT_TRUE(replaced.ok) << replaced.error;
    EXPECT_EQ(testing::read_file(dir / "out/same"), "new");

    // A folder already stands where the member's file should go, and it must not be replaced.
    dir.make_dir("blocked/name");
    const fs::path onto_folder = dir.write("folder.zip", make_zip({file("name", "x")}));
    const Extraction refused = extract(onto_folder, dir / "blocked");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "cannot write " + (dir / "blocked" / "name").string());

    const Extraction missing = extract(dir / "missing.zip", dir / "x");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot open " + (dir / "missing.zip").string());
}

TEST(ZipArchive, TinyMemberDeclaringTwoGibibytes) {
    // A few compressed bytes cannot fill 2 GiB: refused without holding that much memory.
    TempDir dir;
    ZipEntry huge = file("huge.bin", "abc", 8);
    // Exactly the size limit, so the declared size alone does not refuse it. The stream then ends
    // after the 3 bytes of "abc".
    huge.uncompressed_size = 2147483648u;
    const Extraction result = extract(dir.write("huge.zip", make_zip({huge})), dir / "out");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "huge.bin: deflate data is shorter than declared");
}

TEST(ZipArchive, StreamedArchiveWithDataDescriptors) {
    // Python writes sizes after the data when the output cannot seek; the
    // central directory still has them.
    TempDir dir;
    const fs::path archive = dir / "streamed.zip";
    const std::string script = R"(
import sys, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], 'wb') as raw:
    with zipfile.ZipFile(Unseekable(raw), 'w', zipfile.ZIP_DEFLATED) as z:
        with z.open('a/streamed.txt', 'w') as member:
            member.write(b'streamed ' * 4000)
        z.writestr('b.txt', b'second')
)";
    const auto made = testing::run_process("/usr/bin/python3", {"-c", script, archive.string()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    // In streamed members the local headers carry no sizes, so a reader that relied on them would
    // find empty files. Extraction must take the sizes from the central directory.
    const Extraction result = extract(archive, dir / "out");
    ASSERT_TRUE(result.ok) << result.error;
    std::string expected;
    for (int i = 0; i < 4000; ++i)
        expected += "streamed ";
    EXPECT_EQ(testing::read_file(dir / "out/a/streamed.txt"), expected);
    EXPECT_EQ(testing::read_file(dir / "out/b.txt"), "second");
}

TEST(ZipArchive, CodePage437NamesMatchPython) {
    TempDir dir;
    std::vector<ZipEntry> entries;
    // Splits the upper half of code page 437 into four names of 32 letters. A letter takes up to 3
    // bytes in UTF-8, so a name has at most 96 bytes, while all 128 letters together could pass
    // the usual limit of 255.
    for (int start = 0x80; start < 0x100; start += 32) {
        std::string name;
        for (int byte = start; byte < start + 32; ++byte)
            name.push_back(static_cast<char>(byte));
        // The content is the first byte value in decimal, such as "128" for 0x80, so the check
        // below can tell which name a file came from.
        entries.push_back(file(name, std::to_string(start), 0));
    }
    const Extraction result = extract(dir.write("cp437.zip", make_zip(entries)), dir / "out");
    ASSERT_TRUE(result.ok) << result.error;
    for (int start = 0x80; start < 0x100; start += 32) {
        // Python decodes the same 32 bytes and prints them as UTF-8. The file is then looked up
        // under that name, so one wrongly mapped letter makes the read miss it.
        const auto decoded = testing::run_process(
            "/usr/bin/python3",
            {"-c",
             "import sys; s = int(sys.argv[1]); "
             "sys.stdout.buffer.write(bytes(range(s, s + 32)).decode('cp437').encode())",
             std::to_string(start)});
        ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
        EXPECT_EQ(testing::read_file(dir / "out" / decoded.out), std::to_string(start)) << start;
    }
}

}  // namespace
}  // namespace quarrion::updater
