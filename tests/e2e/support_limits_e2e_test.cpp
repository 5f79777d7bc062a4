// The helpers every end-to-end test leans on: a program that hangs is
// killed at its limit with what it started, captures keep what arrived and
// no more, and reads past a short capture come back empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"
#include "tests/support/e2e/window_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(RunProgram, CapturesOutputAndErrorApartWithTheStatus) {
  TempFolder folder;
  // One script covers four things: pwd shows the folder the program was started in, the redirected
  // echo must stay out of r.out, $EXTRA shows the added variable, and exit 3 must come back as the
  // status.
  RunResult r = run_program("sh", {"-c", "pwd; echo wrong >&2; echo $EXTRA; exit 3"}, folder.root(),
                            {"EXTRA=given"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, folder.root() + "\ngiven\n");
  EXPECT_EQ(r.err, "wrong\n");
}

TEST(RunProgram, AProgramThatHangsIsKilledAtItsLimitWithItsChildren) {
  TempFolder folder;
  std::string marker = folder.path("child-alive");
  auto start = Clock::now();
  // The child outlives the shell's own wait only if it escapes the kill.
  RunResult r =
      run_program("sh", {"-c", "(sleep 1; touch " + marker + ") & sleep 600"}, "", {}, 0.5);
  // The limit is 0.5 s against a sleep of 600, so a run of under a second was cut, not waited for.
  EXPECT_LT(seconds_since(start), 1);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, -1);
  // The child would touch the marker 1 s after the start. Watching for 2 s more goes well past
  // that moment, so a child that outlived the kill would be seen.
  EXPECT_FALSE(wait_until([&] { return file_exists(marker); }, 2));
}

TEST(RunProgram, AGrandchildHoldingThePipesDoesNotHoldTheRun) {
  auto start = Clock::now();
  RunResult r = run_program("sh", {"-c", "sleep 5 & echo started"}, "", {}, 20);
  // The background sleep inherits the output pipe and keeps it open for 5 s. Reading until end of
  // file would take that long; under 4 s means the shell's own end finishes the run.
  EXPECT_LT(seconds_since(start), 4);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "started\n");
}

TEST(RunProgram, OutputBeyondTheCapIsDropped) {
  RunResult r = run_program("head", {"-c", std::to_string(MAX_CAPTURE_BYTES + 4096), "/dev/zero"});
  // Status 0 means head could write all its bytes, the 4096 above the cap too: they were taken
  // from the pipe and dropped, not left to block it.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), MAX_CAPTURE_BYTES);
}

TEST(RunProgram, AMissingProgramIsNoRun) {
  RunResult r = run_program("/no/such/program", {});
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(tool_available("/no/such/program"));
  EXPECT_TRUE(tool_available("sh"));
}

TEST(RunInChild, TheBodysResultIsTheStatusAndItsOutputIsCaught) {
  RunResult r = run_in_child([] {
    std::puts("from the child");
    return 7;
  });
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "from the child\n");
  RunResult hung = run_in_child(
      [] {
        // pause returns after a handled signal, hence the loop. The return behind it is never
        // reached and only gives the lambda its int result.
        for (;;) pause();
        return 0;
      },
      0.3);
  EXPECT_TRUE(hung.timed_out);
}

TEST(RunForked, TheReportComesBackAndAHangIsCutAtTheLimit) {
  ForkedResult r = run_forked(5, [](const ReportFunction& report) {
    report("found ");
    report("this");
    return 3;
  });
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.report, "found this");
  auto start = Clock::now();
  ForkedResult hung = run_forked(0.3, [](const ReportFunction& report) {
    report("before");
    for (;;) pause();
    return 0;
  });
  EXPECT_LT(seconds_since(start), 3);
  EXPECT_FALSE(hung.finished);
  EXPECT_EQ(hung.report, "before");
}

TEST(HostFiles, ReadsAreBoundedAndAFifoWithoutWriterDoesNotHang) {
  TempFolder folder;
  write_file(folder.path("text"), "one\ntwo\nthree");
  EXPECT_EQ(read_text(folder.path("text"), 5), "one\nt");
  // The last line counts although no newline ends it.
  EXPECT_EQ(read_lines(folder.path("text")), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(read_text(folder.path("missing")), "");
  ASSERT_EQ(mkfifo(folder.path("fifo").c_str(), 0600), 0);
  auto start = Clock::now();
  // A plain blocking open of a fifo for reading waits until someone opens it for writing, which
  // nobody does here.
  EXPECT_EQ(read_text(folder.path("fifo")), "");
  EXPECT_LT(seconds_since(start), 2);
}

TEST(HostFiles, ReadingPastAShortCaptureGivesNothing) {
  const std::vector<std::string> lines = {"a", "bc"};
  EXPECT_EQ(line_at(lines, 1), "bc");
  EXPECT_EQ(line_at(lines, 2), "");
  EXPECT_EQ(tail_from("abc", 1), "bc");
  EXPECT_EQ(tail_from("abc", 3), "");
  // Offset 3 is the end of "abc" and 4 lies beyond it, where std::string::substr would throw.
  EXPECT_EQ(tail_from("abc", 4), "");
  EXPECT_EQ(lines_of("x\n\ny"), (std::vector<std::string>{"x", "", "y"}));
}

TEST(RgbImage, PixelsOutsideThePictureOrWhatArrivedAreNoColour) {
  RgbImage image;
  image.width = 2;
  image.height = 2;
  image.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // one pixel short
  EXPECT_EQ(image.at(0, 0), 0x010203u);
  // Pixel (x, y) starts at byte 3 * (y * 2 + x): (0, 1) is at 6 and takes the last three bytes,
  // (1, 1) would start at 9, where the data ends.
  EXPECT_EQ(image.at(0, 1), 0x070809u);
  EXPECT_EQ(image.at(1, 1), RgbImage::OUTSIDE);
  // Byte 6 exists, but it belongs to (0, 1): x has to be checked against the width, as the byte
  // count alone would let this through.
  EXPECT_EQ(image.at(2, 0), RgbImage::OUTSIDE);
  EXPECT_EQ(image.at(-1, 0), RgbImage::OUTSIDE);
}

TEST(TempFolder, HasAnEightThreeNameAndGoesWithWhatItHolds) {
  std::string root;
  {
    TempFolder folder;
    root = folder.root();
    std::string name = root.substr(root.rfind('/') + 1);
    EXPECT_LE(name.size(), 8u);
    EXPECT_EQ(name.find('.'), std::string::npos);
    ASSERT_TRUE(make_folder(folder.path("sub/deeper")));
    write_file(folder.path("sub/deeper/file"), "x");
  }
  // The inner block has ended, so the destructor has run and must have removed the nested folders
  // and the file too.
  EXPECT_FALSE(file_exists(root));
}

}  // namespace
