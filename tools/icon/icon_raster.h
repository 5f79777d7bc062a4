#pragma once
// The icon drawn at `size` x `size` pixels: RGBA bytes, row by row, straight
// (not premultiplied) alpha, each pixel the average of a grid of samples.
#include <cstdint>
#include <vector>

std::vector<uint8_t> icon_rgba(int size);
