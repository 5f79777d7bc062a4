#pragma once
// Every text of the viewer's interface, in Italian and English.
#include <cstdint>

using Language = uint8_t;
constexpr Language LANGUAGE_ITALIAN = 0;
constexpr Language LANGUAGE_ENGLISH = 1;

extern Language language;

const char* status_message(Language lang, uint8_t code);  // code 1-11
