/*
 * Checks the text tables behind the viewer's messages: exact wording in both languages, lengths
 * that fixed screen fields depend on, and what a lookup answers when its index or language is out
 * of range. Most tests only call lookup functions and compare the strings; the last one changes
 * the global language and leaves it English.
 */
#include "viewer/textui/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Messages, BlankPaddedTextsKeepTheirLengths) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {status_message(LANGUAGE_ITALIAN, 3), "MEMORIA  INSUFFICIENTE"},
      {status_message(LANGUAGE_ITALIAN, 11), "CARICAMENTO  SOSPESO"},
      {label_text(LANGUAGE_ENGLISH, LABEL_SPEED), "SPEED    "},
      {label_text(LANGUAGE_ITALIAN, LABEL_MEMORY), "MEMORIA    "},
      {label_text(LANGUAGE_ENGLISH, LABEL_DIRECTORY), " Current Directory :"},
      {label_text(LANGUAGE_ENGLISH, LABEL_HELP_HINT), "F1  Help"},
      {label_text(LANGUAGE_ITALIAN, LABEL_HELP_HINT), "F1  Istruzioni"},
      {colour_dialog_text(LANGUAGE_ENGLISH, 11), "R   G   B"},
      {colour_dialog_text(LANGUAGE_ITALIAN, 11), "R   V   B"},
      {NO_ENTRIES_TEXT, "  NO ENTRIES"},
  };
  // Runs parallel to cases, one length for each entry in the same order, so a new case needs its
  // length here too. Counting apart from the text catches a blank lost or doubled in both table
  // and expectation.
  const size_t lengths[] = {22, 20, 9, 11, 20, 8, 14, 9, 9, 12};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].text, cases[i].expected);
    EXPECT_EQ(cases[i].text.size(), lengths[i]) << cases[i].expected;
  }
}

TEST(Messages, StatusMessagesByCodeAndLanguage) {
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 1), "FILE NOT FOUND");
  EXPECT_STREQ(status_message(LANGUAGE_ITALIAN, 1), "FILE NON TROVATO");
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 10), "UPGRADING NEEDED");
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 11), "ABORTED!");
  EXPECT_STREQ(status_message(LANGUAGE_ITALIAN, 9), "ERRORE NEL DISPOSITIVO");
  // Drive letter and drive errors: one English text, two Italian ones.
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 5), status_message(LANGUAGE_ENGLISH, 6));
  EXPECT_STRNE(status_message(LANGUAGE_ITALIAN, 5), status_message(LANGUAGE_ITALIAN, 6));
}

TEST(Messages, LookupsOutsideTheTablesAnswerEmptyText) {
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 0), "");
  // 7 is a gap between valid codes, while 0 and 12 lie just outside the two ends.
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 7), "");
  EXPECT_STREQ(status_message(LANGUAGE_ENGLISH, 12), "");
  EXPECT_STREQ(help_line(LANGUAGE_ENGLISH, 15), "");
  // The index is signed, so the lower bound needs its own check.
  EXPECT_STREQ(help_line(LANGUAGE_ENGLISH, -1), "");
  EXPECT_STREQ(colour_dialog_text(LANGUAGE_ITALIAN, 12), "");
  EXPECT_STREQ(label_text(LANGUAGE_ITALIAN, LABEL_COUNT), "");
  // A stray language byte from a settings file must not leave the table.
  EXPECT_STREQ(status_message(7, 1), "FILE NOT FOUND");
  EXPECT_STREQ(label_text(255, LABEL_SOUND), "SOUND");
}

TEST(Messages, HelpLinesPadTheirKeyNamesToFourColumns) {
  for (Language lang : {LANGUAGE_ITALIAN, LANGUAGE_ENGLISH}) {
    for (int i = 0; i < HELP_LINES; ++i) {
      const std::string line = help_line(lang, i);
      // The checks below read up to line[4], so a shorter line has to stop the test first.
      ASSERT_GT(line.size(), 4u) << i;
      EXPECT_NE(line[0], ' ') << line;
      // A key name has at most three characters and a blank: in "SPZ Seleziona" the description
      // starts at index 4. The help screen colours the two parts by these columns.
      EXPECT_EQ(line[3], ' ') << line;
      EXPECT_NE(line[4], ' ') << line;
      // Both rows list the same key in the same order.
      EXPECT_EQ(line.substr(0, 1), std::string(help_line(LANGUAGE_ENGLISH, i)).substr(0, 1));
    }
  }
  EXPECT_STREQ(help_line(LANGUAGE_ITALIAN, 7), "SPZ Seleziona/Deseleziona File");
  EXPECT_STREQ(help_line(LANGUAGE_ENGLISH, 14), "ESC Quit");
}

TEST(Messages, OneLanguageTextsFitTheirFields) {
  // 13 characters fill the sound field, columns 38 to 50, exactly, so a new name overwrites all of
  // the old one.
  for (const char* name : SOUND_DEVICE_NAMES) EXPECT_EQ(std::strlen(name), 13u) << name;
  EXPECT_STREQ(SOUND_DEVICE_NAMES[2], "SOUND BLASTER");
  // The title is drawn from column 10 and must end by column 71.
  EXPECT_LE(10 + std::strlen(TITLE_LINE) - 1, 71u);
  EXPECT_NE(std::strstr(TITLE_LINE, "3.1"), nullptr);
  EXPECT_STREQ(COPYRIGHT_MARK, "(c)");
}

TEST(Messages, LanguageStartsEnglish) {
  // Starting from Italian makes the reset do visible work.
  language = LANGUAGE_ITALIAN;
  reset_language();
  EXPECT_EQ(language, LANGUAGE_ENGLISH);
}

}  // namespace
