// Framebuffer read-back and PNG writing. Depends on libepoxy and stb_image_write
// (whose implementation lives in this file).
#include "platform/render/Screenshot.hpp"

#include <cerrno>
#include <cstring>

#include "platform/render/Gl.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace swathe {

// Gives back an empty 0 by 0 image when either side is not positive. Needs the GL context current,
// and leaves framebuffer 0 bound for reading and the pack alignment at 1.
Image ReadFramebuffer(int width, int height) {
  Image img;
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> raw(row * static_cast<size_t>(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.rgba.resize(raw.size());
  // GL's rows start at the bottom; images start at the top.
  for (int y = 0; y < height; ++y) {
    // With height 3, y = 0 takes raw row 2, y = 1 takes row 1 and y = 2 takes row 0.
    std::memcpy(&img.rgba[static_cast<size_t>(y) * row],
                &raw[static_cast<size_t>(height - 1 - y) * row], row);
  }
  // Alpha is the fourth byte of each pixel, so i visits 3, 7, 11 and so on. Whatever blending left
  // there would otherwise make parts of the PNG see-through.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

std::FILE* OpenScreenshotFile(const std::filesystem::path& path, std::string& error) {
  if (path.empty()) {
    error = "no screenshot file given";
    return nullptr;
  }
  std::error_code ec;
  // The error_code form does not throw. If the check itself fails it answers false, and fopen
  // below then reports the reason.
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot write screenshot " + path.string() + ": it is a directory";
    return nullptr;
  }
  // Mode "wb" empties a file that already exists, so the old picture is gone from here on, even if
  // no image is ever written.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write screenshot " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return f;
}

namespace {
// Travels through stb's void* context. The write callback returns nothing, so a failed write has
// to be remembered here until the encoder is done.
struct Sink {
  std::FILE* file;
  bool ok;
};
// After the first short write the later chunks are skipped, so ok stays false once it has been
// cleared.
void WriteChunk(void* context, void* data, int size) {
  auto* sink = static_cast<Sink*>(context);
  if (sink->ok && size > 0 &&
      std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size)) {
    sink->ok = false;
  }
}
}  // namespace

// Takes over a non-null file and closes it on success and failure alike; the caller must not close
// it again.
bool WritePng(std::FILE* file, const Image& image, std::string& error) {
  if (!file) {
    error = "no file to write the screenshot to";
    return false;
  }
  Sink sink{file, true};
  // The size test comes first, so an empty image never reaches stb. The last argument is the row
  // stride in bytes: 1280 pixels give 5120.
  const bool encoded = image.width > 0 && image.height > 0 &&
                       stbi_write_png_to_func(WriteChunk, &sink, image.width, image.height, 4,
                                              image.rgba.data(), image.width * 4) != 0;
  // fclose flushes what stdio still buffers, so a full disk may show up only here; its result
  // counts as part of the write.
  const bool closed = std::fclose(file) == 0;
  if (!encoded) {
    error = "cannot encode the screenshot";
    return false;
  }
  if (!sink.ok || !closed) {
    error = std::string("cannot write the screenshot: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// A failed open returns before the removal, so only a file opened here is deleted. The separate ec
// keeps a failed removal from throwing or replacing the message in `error`.
bool SavePng(const std::filesystem::path& path, const Image& image, std::string& error) {
  std::FILE* f = OpenScreenshotFile(path, error);
  if (!f) return false;
  if (!WritePng(f, image, error)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
  }
  return true;
}

}  // namespace swathe
