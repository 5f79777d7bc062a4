/*
 * Checks how command-line words become a HostOptions, and what platform_main does with them. The
 * parser takes two lists, the options inherited from a parent program and the words of this
 * command line, and the second overrides the first. It also fills an inherited list for the next
 * child, which the tests join, split and parse again to follow a setting down the generations. The
 * PlatformMain tests start whole runs in child processes and judge them by exit status, output and
 * error text.
 */
#include "platform/host/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios/keyboard_bios.h"
#include "platform/dos/dos_boot.h"
#include "platform/host/entry.h"
#include "tests/support/e2e/host_files.h"
#include "tests/support/e2e/process.h"
#include "tests/support/e2e/temp_folder.h"

namespace {
// The arguments stand in the opposite order to parse_host_options, which takes the inherited list
// first. A failure is recorded but does not stop the test, and the options are returned as far as
// they were filled.
HostOptions parse_ok(const std::vector<std::string>& args,
                     const std::vector<std::string>& inherited = {}) {
  HostOptions out;
  std::string error;
  EXPECT_TRUE(parse_host_options(inherited, args, out, error)) << error;
  return out;
}

std::string temp_dir() { return std::filesystem::temp_directory_path().string(); }
}  // namespace

TEST(HostOptions, ValidOptionsAndProgramArguments) {
  // Options and program words are mixed on purpose: the words must come out in their own order
  // with the options taken from between them. One --machine may hold several settings parted by
  // commas, and a repeated drive adds to the list.
  HostOptions o = parse_ok({"--display=none", "FILM.ZM", "--clock=real",
                            "--machine=heap=300,drive=D:" + temp_dir(), "--machine=drive=e:/",
                            "HIDDEN", "--script=run.txt"});
  EXPECT_TRUE(o.display_given);
  EXPECT_EQ(o.display, DisplayKind::NONE);
  EXPECT_TRUE(o.clock_given);
  EXPECT_EQ(o.clock, ClockMode::REAL);
  EXPECT_EQ(o.heap_kb, 300u);
  ASSERT_EQ(o.drives.size(), 2u);
  EXPECT_EQ(o.drives[0].letter, 'D');
  EXPECT_EQ(o.drives[0].host_path, temp_dir());
  // The letter was typed in lower case and is stored as a capital, though the inherited text below
  // keeps it as typed.
  EXPECT_EQ(o.drives[1].letter, 'E');
  EXPECT_EQ(o.script_path, "run.txt");
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"FILM.ZM", "HIDDEN"}));
  // Children get the machine, not the script.
  EXPECT_EQ(join_machine_options(o.inherited),
            "--display=none\n--clock=real\n--machine=heap=300,drive=D:" + temp_dir() +
                "\n--machine=drive=e:/");

  // With nothing given, the "given" flags stay false, which tells a default from a choice of the
  // same value.
  HostOptions d = parse_ok({});
  EXPECT_FALSE(d.display_given);
  EXPECT_FALSE(d.clock_given);
  EXPECT_EQ(d.heap_kb, HEAP_KB_DEFAULT);
  EXPECT_TRUE(d.xms_present);
  EXPECT_EQ(d.xms_kb, XMS_KB_DEFAULT);
  EXPECT_TRUE(d.program_args.empty());
}

TEST(HostOptions, SoundOptions) {
  HostOptions d = parse_ok({});
  EXPECT_FALSE(d.audio_given);
  EXPECT_TRUE(d.audio_out_path.empty());
  EXPECT_TRUE(d.dsp_out_path.empty());
  EXPECT_EQ(d.sound_card, SoundCardChoice::SOUND_BLASTER);
  EXPECT_EQ(d.card_irq, 7);
  // The version holds the major number in the high byte and the minor in the low one, so this is
  // 3.02.
  EXPECT_EQ(d.dsp_version, 0x0302);
  EXPECT_TRUE(d.mic_path.empty());
  EXPECT_TRUE(d.audio_filter);

  // The path goes through a folder "sub" that the test never makes: the ".." is resolved in the
  // name alone.
  HostOptions o = parse_ok({"--audio=none", "--audio-out=sub/../all.wav", "--machine=card=sb",
                            "--dsp-out=dac.raw", "--audio-filter=off"});
  EXPECT_FALSE(o.audio_filter);
  EXPECT_TRUE(o.audio_given);
  EXPECT_FALSE(o.audio_device);
  EXPECT_EQ(o.sound_card, SoundCardChoice::SOUND_BLASTER);
  // The file is named from where the run started, whatever DOS does later.
  EXPECT_EQ(o.audio_out_path, (std::filesystem::current_path() / "all.wav").string());
  EXPECT_EQ(o.dsp_out_path, (std::filesystem::current_path() / "dac.raw").string());
  // A child takes the device choice and the card, never the parent's files.
  EXPECT_EQ(join_machine_options(o.inherited),
            "--audio=none\n--machine=card=sb\n--audio-filter=off");
  // Feeds the parent's inherited list back in as a child would receive it, so the text form and
  // the parser are checked against each other.
  HostOptions child = parse_ok({}, o.inherited);
  EXPECT_FALSE(child.audio_filter);
  EXPECT_TRUE(child.audio_out_path.empty());
  EXPECT_TRUE(child.dsp_out_path.empty());
  EXPECT_FALSE(child.audio_device);

  // The last word counts.
  HostOptions last = parse_ok({"--audio=none", "--audio=device", "--machine=card=sb,card=off",
                               "--audio-filter=off", "--audio-filter=on"});
  EXPECT_TRUE(last.audio_device);
  EXPECT_TRUE(last.audio_filter);
  EXPECT_EQ(last.sound_card, SoundCardChoice::OFF);
  HostOptions refused;
  std::string error;
  // The same options are accepted on the command line above. In the inherited list they are
  // errors, as a child must not write over its parent's files.
  EXPECT_FALSE(parse_host_options({"--audio-out=/tmp/x.wav"}, {}, refused, error));
  EXPECT_FALSE(parse_host_options({"--dsp-out=/tmp/x.raw"}, {}, refused, error));
}

TEST(HostOptions, CardLineVersionAndInput) {
  struct Case {
    const char* option;
    uint8_t irq;
    uint16_t version;
  } cases[] = {
      {"--machine=irq=2", 2, 0x0302},          {"--machine=irq=3", 3, 0x0302},
      {"--machine=irq=5,dsp=1.02", 5, 0x0102}, {"--machine=dsp=4.13,irq=7", 7, 0x040D},
      {"--machine=dsp=2.00", 7, 0x0200},
  };
  for (const Case& c : cases) {
    HostOptions o = parse_ok({c.option});
    EXPECT_EQ(o.card_irq, c.irq) << c.option;
    EXPECT_EQ(o.dsp_version, c.version) << c.option;
    // A child gets the same card.
    HostOptions child = parse_ok({}, o.inherited);
    EXPECT_EQ(child.card_irq, c.irq) << c.option;
    EXPECT_EQ(child.dsp_version, c.version) << c.option;
  }
  // Only the mic path is rewritten in the inherited text; the settings before and after it in the
  // same option keep their place.
  HostOptions mic = parse_ok({"--machine=irq=5,mic=in/../voice.wav,heap=300"});
  const std::string voice = (std::filesystem::current_path() / "voice.wav").string();
  EXPECT_EQ(mic.mic_path, voice);
  // A child starts in another folder: it is given the file by its full name.
  EXPECT_EQ(join_machine_options(mic.inherited), "--machine=irq=5,mic=" + voice + ",heap=300");
  EXPECT_EQ(parse_ok({}, mic.inherited).mic_path, voice);
}

// A size of 0 is not the same as off: the memory manager is still present and has nothing to give.
// 65535 is the largest size taken, and 65536 is refused in the error cases below.
TEST(HostOptions, ExtendedMemorySizeOrOff) {
  struct Case {
    const char* option;
    bool present;
    uint32_t kb;
  } cases[] = {
      {"--machine=xms=off", false, XMS_KB_DEFAULT},
      {"--machine=xms=0", true, 0},
      {"--machine=xms=1024", true, 1024},
      {"--machine=xms=65535", true, 65535},
  };
  for (const Case& c : cases) {
    HostOptions o = parse_ok({c.option});
    EXPECT_EQ(o.xms_present, c.present) << c.option;
    // When it is off the size has no meaning, so it is not compared.
    if (c.present) {
      EXPECT_EQ(o.xms_kb, c.kb) << c.option;
    }
  }
  // A child inherits its parent's size; a later option still wins.
  HostOptions child = parse_ok({}, {"--machine=xms=2048"});
  EXPECT_EQ(child.xms_kb, 2048u);
  EXPECT_EQ(join_machine_options(child.inherited), "--machine=xms=2048");
  EXPECT_FALSE(parse_ok({"--machine=xms=off"}, {"--machine=xms=2048"}).xms_present);
}

TEST(HostOptions, InheritedOptionsAreDefaults) {
  // Options are parted by line breaks, so a folder name with a space survives, and empty lines are
  // dropped.
  std::vector<std::string> env = split_machine_options(
      "\n--display=none\n\n--machine=drive=D:/a folder\n--machine=heap=200\n");
  EXPECT_EQ(env, (std::vector<std::string>{"--display=none", "--machine=drive=D:/a folder",
                                           "--machine=heap=200"}));
  EXPECT_EQ(split_machine_options(join_machine_options(env)), env);
  // Takes out the drive, whose folder need not exist on this machine; the parser refuses a drive
  // with a missing folder.
  env.erase(env.begin() + 1);
  HostOptions o = parse_ok({"--machine=heap=400"}, env);
  EXPECT_EQ(o.display, DisplayKind::NONE);
  EXPECT_EQ(o.heap_kb, 400u);
  // Both heap settings are handed on in order. The grandchild reads 200 and then 400, and so comes
  // to the same answer.
  EXPECT_EQ(join_machine_options(o.inherited),
            "--display=none\n--machine=heap=200\n--machine=heap=400");
}

TEST(HostOptions, ErrorsNameTheCulprit) {
  // The culprit is the text the message must contain. For a machine setting it is the setting
  // alone, so that one bad entry can be found in a long list. In the last case "-x" is no error,
  // as an unknown word with one dash belongs to the program, and the message must name "--=none".
  struct Case {
    std::vector<std::string> args;
    const char* culprit;
  } cases[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"--display=tv"}, "--display=tv"},
      {{"--display"}, "--display"},
      {{"--clock=fast"}, "--clock=fast"},
      {{"--machine=heap=15"}, "heap=15"},
      {{"--machine=heap=609"}, "heap=609"},
      {{"--machine=heap=12k"}, "heap=12k"},
      {{"--machine=heap"}, "heap"},
      {{"--machine="}, "--machine="},
      {{"--machine=heap=100,"}, "malformed machine option"},
      {{"--machine=drive=Z:/"}, "Z:/"},
      {{"--machine=drive=D/tmp"}, "D/tmp"},
      {{"--machine=drive=D:/no/such/folder/here"}, "/no/such/folder/here"},
      {{"--machine=colour=red"}, "colour=red"},
      {{"--machine=xms=65536"}, "xms=65536"},
      {{"--machine=xms=-1"}, "xms=-1"},
      {{"--machine=xms=on"}, "xms=on"},
      {{"--machine=xms=1M"}, "xms=1M"},
      {{"--machine=card=awe"}, "card=awe"},
      {{"--machine=card="}, "card="},
      {{"--machine=irq=4"}, "irq=4"},
      {{"--machine=irq=10"}, "irq=10"},
      {{"--machine=irq=7x"}, "irq=7x"},
      {{"--machine=dsp=3"}, "dsp=3"},
      {{"--machine=dsp=3.2"}, "dsp=3.2"},
      {{"--machine=dsp=0.02"}, "dsp=0.02"},
      {{"--machine=dsp=3.0x"}, "dsp=3.0x"},
      {{"--machine=dsp=100.00"}, "dsp=100.00"},
      {{"--machine=mic="}, "mic="},
      {{"--dsp-out="}, "--dsp-out="},
      {{"--dsp-out"}, "--dsp-out"},
      {{"--audio=loud"}, "--audio=loud"},
      {{"--audio"}, "--audio"},
      {{"--audio-out="}, "--audio-out="},
      {{"--audio-filter=yes"}, "--audio-filter=yes"},
      {{"--audio-filter"}, "--audio-filter"},
      {{"--audio-out"}, "--audio-out"},
      {{"--script="}, "--script="},
      {{"--help=me"}, "--help=me"},
      {{"-x", "--display=none", "--=none"}, "--=none"},
  };
  for (const Case& c : cases) {
    HostOptions out;
    std::string error;
    EXPECT_FALSE(parse_host_options({}, c.args, out, error)) << c.args[0];
    EXPECT_NE(error.find(c.culprit), std::string::npos) << error;
    // Callers print the message as a single line, so it may not hold a line break.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// The short forms, and "--" handing everything after it to the program,
// options and short forms included.
TEST(HostOptions, ShortFormsAndTheEndOfOptions) {
  // Only the first "--" is taken out; a second one after it is an ordinary program word. The short
  // forms are case-sensitive, so "-H" and "-v" go to the program, and "-h" does not end the
  // parsing, so a "-V" after it still counts.
  struct Case {
    std::vector<std::string> args;
    bool help, version;
    std::vector<std::string> program_args;
  } cases[] = {
      {{"-h"}, true, false, {}},
      {{"-V"}, false, true, {}},
      {{"FILM", "-h", "-V"}, true, true, {"FILM"}},
      {{"--", "-h", "--display=tv", "--", "-V"}, false, false, {"-h", "--display=tv", "--", "-V"}},
      {{"-H", "-v", "-", "-help"}, false, false, {"-H", "-v", "-", "-help"}},
      {{"--display=none", "--", "--version"}, false, false, {"--version"}},
      {{"--"}, false, false, {}},
  };
  for (const Case& c : cases) {
    HostOptions o = parse_ok(c.args);
    EXPECT_EQ(o.help, c.help) << c.args[0];
    EXPECT_EQ(o.version, c.version) << c.args[0];
    EXPECT_EQ(o.program_args, c.program_args) << c.args[0];
  }
  EXPECT_EQ(parse_ok({"--display=none", "--", "--clock=real"}).clock_given, false);
}

namespace {
// Set by note_run alone and read in the same child process, so one run cannot leave it set for the
// next. Other programs passed to run_child do not set it and their own status comes through.
bool g_program_ran = false;
int note_run(int, char**) {
  g_program_ran = true;
  return 0;
}

// Echoes every key it reads until the machine switches off.
int echo_keys(int, char**) {
  while (true) printf("%04x\n", bios_read_key());
}

// Runs platform_main in a child process, as a program's main would.
RunResult run_child(std::vector<std::string> args, ProgramMain program = note_run) {
  return run_in_child([&] {
    // Keeps a value from the environment of the test run out of the child.
    unsetenv("ZM_MACHINE");
    args.insert(args.begin(), "zmview");
    std::vector<char*> argv;
    // The pointers are taken after the program name is put in front, since that insertion can move
    // the strings. The closing null is not counted in argc.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramInfo info{"zmview", "ZMVIEW.EXE", "Test program.", "[FILM]", false};
    int status = platform_main(static_cast<int>(args.size()), argv.data(), info, program);
    // 99 marks a program that ran when it should not have.
    return g_program_ran && status == 0 ? 99 : status;
  });
}
}  // namespace

// A command line that cannot be read is said with where to look, as GNU
// programs do; a script that cannot be read is said in one line.
TEST(PlatformMain, RefusalsExitWithStatusTwoAndTheReason) {
  // Each case has its bad word last, which is why the messages show args.back().
  const struct {
    std::vector<std::string> args;
    bool command_line;
  } cases[] = {
      {{"--bogus"}, true},
      {{"--display=none", "--clock=never"}, true},
      {{"--display=none", "--script=/no/such/script.txt"}, false},
      {{"--display=none", "--machine=xms=65536"}, true},
  };
  for (const auto& c : cases) {
    RunResult r = run_child(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_TRUE(r.out.empty()) << r.out;
    std::vector<std::string> lines = lines_of(r.err);
    // Asserted, because the checks below index into the lines.
    ASSERT_EQ(lines.size(), c.command_line ? 2u : 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("zmview: ", 0), 0u) << r.err;
    if (c.command_line) {
      EXPECT_EQ(lines[1], "Try 'zmview --help' for more information.");
    }
  }
}

TEST(PlatformMain, VersionHelpAndARun) {
  RunResult v = run_child({"--version"});
  // Status 0, and not 99, also shows that the program was not started.
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("zmview ") + ZM_PROJECT_VERSION + "\n");
  RunResult h = run_child({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--display=window|terminal|none"), std::string::npos);
  EXPECT_NE(h.out.find("[FILM]"), std::string::npos);
  // A real start runs the program: 99 is what the child reports then.
  RunResult run = run_child({"--display=none"});
  EXPECT_EQ(run.status, 99);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// echo_keys never returns, so the run can end only by the machine switching off once the script is
// used up. Each key prints as scan code and character: 1e61 is scan 1E with 'a' (0x61), and F1 has
// scan 3B and no character.
TEST(PlatformMain, ScriptedKeysThenSwitchOffEndsWithStatusZero) {
  TempFolder folder;
  const std::string script = folder.path("run.txt");
  write_file(script, "key a\nwait 1000\nkey F1\n");
  RunResult r = run_child({"--display=none", "--script=" + script}, echo_keys);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1e61\n3b00\n");
  EXPECT_TRUE(r.err.empty()) << r.err;
}

namespace {
int print_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) printf("%s\n", argv[i]);
  return 0;
}
}  // namespace

TEST(PlatformMain, ShortFormsAnswerAsTheLongOnesAndDashDashPassesThemOn) {
  EXPECT_EQ(run_child({"-V"}).out, run_child({"--version"}).out);
  RunResult h = run_child({"-h"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, run_child({"--help"}).out);
  // Without the "--" these two words would be answered with the help and version texts, and
  // print_arguments would not see them.
  RunResult passed = run_child({"--display=none", "--", "-h", "--version"}, print_arguments);
  EXPECT_EQ(passed.status, 0);
  EXPECT_EQ(passed.out, "-h\n--version\n");
}

TEST(PlatformMain, HostPathsArriveInDosFormUnlessStartedThroughDos) {
  const std::string folder = "/tmp";
  // Only the word that is a host path is turned into a DOS one; HIDDEN passes unchanged.
  RunResult user = run_child({"--display=none", folder, "HIDDEN"}, print_arguments);
  EXPECT_EQ(user.status, 0);
  EXPECT_EQ(user.out, "C:\\TMP\nHIDDEN\n");

  // Set in the test process because the child inherits its environment, and removed right after
  // the run so that later tests start without it.
  setenv(DOS_ARGUMENTS_VARIABLE, "1", 1);
  RunResult child = run_child({"--display=none", folder, "HIDDEN"}, print_arguments);
  unsetenv(DOS_ARGUMENTS_VARIABLE);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, folder + "\nHIDDEN\n");
}
