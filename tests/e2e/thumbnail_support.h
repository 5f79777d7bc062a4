#pragma once
// A film's thumbnail set beside what the viewer itself shows of it: the
// viewer plays a copy (brought to version 3 by the converters first, as a
// user would) headless in simulated time and dumps its screen while the
// first picture is up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

// A film's first picture is up from about 2.5 s of machine time (title
// included) for the 5 s wait that every film here puts after it.
constexpr int FIRST_PICTURE_WAIT = 500;  // in 10 ms units, after the first picture
constexpr int DURING_FIRST_PICTURE_MS = 5000;

// 0xRRGGBB pixels of an image, row by row.
std::vector<uint32_t> pixels_of(const RgbImage& image);

// What the viewer shows of the film `film` (any version) while its first
// picture is up, as dump-png writes it; false with `why` when a step fails.
bool viewer_first_picture(const std::string& film, RgbImage& shot, std::string& why);

// `thumbnail` is the viewer's `shot` scaled to the 4:3 shape at `size`.
::testing::AssertionResult thumbnail_matches(const RgbImage& thumbnail, const RgbImage& shot,
                                             int size);
