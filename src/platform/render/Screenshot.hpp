// Reading the framebuffer back and writing it as a PNG (stb_image_write).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace swathe {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// Reads the colour buffer that was just drawn (before the swap), rows flipped
// to top-first, alpha forced opaque.
Image ReadFramebuffer(int width, int height);

// Opens `path` for writing before any rendering starts, so a bad path fails
// at once. Null with a message in `error` on failure.
std::FILE* OpenScreenshotFile(const std::filesystem::path& path, std::string& error);
// Writes the image as PNG into an open file and closes it. False with a
// message in `error`; the caller then removes the partial file.
bool WritePng(std::FILE* file, const Image& image, std::string& error);
// Both of the above.
bool SavePng(const std::filesystem::path& path, const Image& image, std::string& error);

}  // namespace swathe
