// Layout of canvases, the widgets' geometry, handlers and their load check.
#include "platform/ui/Widgets.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/base/Log.hpp"
#include "platform/scene/Registry.hpp"
#include "platform/scene/Template.hpp"
#include "platform/ui/PrototypeWalk.hpp"
#include "platform/ui/Tween.hpp"
#include "platform/ui/UiLayout.hpp"
#include "platform/ui/UiRegistry.hpp"

namespace swathe {
namespace {

// Rounds to the nearest step, so 0.5 becomes 127.5 and then 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// Turns anchors, size and pivot into a node. In an 800 by 600 parent starting at 0, centre anchors
// with size 200 by 100 and a centre pivot put the pivot at (400, 300), with lo (-100, -50) and hi
// (100, 50). Anchors 0 to 1 with size (-20, -20) give a 780 by 580 rect.
void PlaceNode(GameObject& go, const UiNode& parent, bool usePosition, UiNode& n) {
  const UiRect* r = go.GetComponent<UiRect>();
  // An object without a UiRect becomes a point at the centre of its parent's rect, and its
  // children are laid out around that point.
  const Vec2 aMin = r ? r->anchorMin : Vec2(0.5f);
  const Vec2 aMax = r ? r->anchorMax : Vec2(0.5f);
  const Vec2 pivot = r ? r->pivot : Vec2(0.5f);
  const Vec2 size = r ? r->size : Vec2(0);
  const Vec2 span = parent.hi - parent.lo;
  const Vec2 a0 = parent.lo + span * aMin;
  const Vec2 a1 = parent.lo + span * aMax;
  const Vec2 sz = (a1 - a0) + size;
  const Vec3& lp = go.transform().localPosition();
  const Vec3& ls = go.transform().localScale();
  Vec2 pivotPoint = a0 + (a1 - a0) * pivot;
  // Plates of a world canvas skip this, since their position has already gone into the projected
  // anchor.
  if (usePosition) pivotPoint += Vec2(lp.x, lp.y);
  n.object = &go;
  n.origin = parent.ToScreen(pivotPoint);
  n.scale = parent.scale * Vec2(ls.x, ls.y);
  // The rect is kept relative to the pivot, so the node's scale grows or shrinks it about that
  // point.
  n.lo = -sz * pivot;
  n.hi = sz * (Vec2(1) - pivot);
}

void Walk(GameObject& go, const UiNode& parent, Color tint, bool usePosition,
          std::vector<UiNode>& out) {
  // Returning before the push leaves out the whole subtree, not just this object.
  if (!go.activeSelf() || go.destroyPending()) return;
  UiNode n;
  PlaceNode(go, parent, usePosition, n);
  // The tint is a by-value copy, so a pressed button darkens itself and its descendants but not
  // its siblings. Nested pressed buttons multiply.
  if (const Button* b = go.GetComponent<Button>(); b && b->pressed() && b->isActiveAndEnabled()) {
    tint = Multiply(tint, b->pressedTint);
  }
  n.tint = tint;
  out.push_back(n);
  const size_t self = out.size() - 1;
  // The vector may reallocate as children are added, so the parent is looked up by index for each
  // child. Walk may read its parent reference only before its own push_back; reading it later
  // could touch freed memory.
  for (size_t i = 0; i < go.childCount(); ++i) Walk(*go.child(i), out[self], tint, true, out);
}

// Borders of a sliced sprite in local units, shrunk when the rect is smaller.
void NineSlice(UiMesh& mesh, const UiNode& node, Vec2 lo, Vec2 hi, const SpriteInfo& s,
               const Color& c) {
  const UiAtlas& atlas = UiAtlas::Get();
  float l = s.borderL, r = s.borderR, b = s.borderB, t = s.borderT;
  const float w = hi.x - lo.x, h = hi.y - lo.y;
  // Borders wider than the rect shrink by one common factor. With 20 + 20 in a width of 30, k is
  // 0.75, each side becomes 15 and the middle column vanishes.
  if (l + r > w && l + r > 0) {
    const float k = std::max(w, 0.0f) / (l + r);
    l *= k;
    r *= k;
  }
  if (b + t > h && b + t > 0) {
    const float k = std::max(h, 0.0f) / (b + t);
    b *= k;
    t *= k;
  }
  const float aw = static_cast<float>(atlas.width()), ah = static_cast<float>(atlas.height());
  const float xs[4] = {lo.x, lo.x + l, hi.x - r, hi.x};
  const float ys[4] = {lo.y, lo.y + b, hi.y - t, hi.y};
  // Texture cuts use the full borders even when the drawn ones were shrunk, so corners are
  // squeezed rather than cropped.
  const float us[4] = {s.uv0.x, s.uv0.x + s.borderL / aw, s.uv1.x - s.borderR / aw, s.uv1.x};
  // Local y grows upward while v grows down the sprite, so this runs from the bottom edge uv1.y up
  // to uv0.y to match ys.
  const float vs[4] = {s.uv1.y, s.uv1.y - s.borderB / ah, s.uv0.y + s.borderT / ah, s.uv0.y};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      // Columns or rows with no extent are skipped, such as the middle of a shrunk rect or a side
      // without a border.
      if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
      mesh.Quad(node.ToScreen({xs[i], ys[j + 1]}), node.ToScreen({xs[i + 1], ys[j]}),
                {us[i], vs[j + 1]}, {us[i + 1], vs[j]}, c);
    }
  }
}

// One component type's answer to a handler name: matches tells whether a component is of that
// type, call runs the handler on it. The type pointer stays valid because type_info objects live
// as long as the program.
struct HandlerEntry {
  const std::type_info* type;
  std::function<bool(Component&)> call;
  std::function<bool(const Component&)> matches;
};

std::map<std::string, std::vector<HandlerEntry>, std::less<>>& Handlers() {
  // Built on first use, so handlers may be registered during static initialisation in any order.
  // The transparent std::less<> lets a string_view be looked up without making a string.
  static std::map<std::string, std::vector<HandlerEntry>, std::less<>> handlers;
  return handlers;
}

}  // namespace

// ---- layout ----

UiScreenRect UiNode::screenRect() const {
  const Vec2 a = ToScreen(Vec2(lo.x, hi.y)), b = ToScreen(Vec2(hi.x, lo.y));
  // A negative scale swaps the corners, so min and max are sorted out again; otherwise a mirrored
  // node would have an inverted rect.
  return UiScreenRect{glm::min(a, b), glm::max(a, b)};
}

bool UiNode::Contains(Vec2 pixel) const { return screenRect().Contains(pixel); }

void UiMesh::Quad(Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, const Color& c) {
  const uint8_t r = Byte(c.r), g = Byte(c.g), b = Byte(c.b), a = Byte(c.a);
  // Invisible quads add no vertices. Alpha is tested after rounding, so anything below half a step
  // counts as zero.
  if (a == 0) return;
  const UiVertex tl{p0.x, p0.y, uv0.x, uv0.y, r, g, b, a};
  const UiVertex tr{p1.x, p0.y, uv1.x, uv0.y, r, g, b, a};
  const UiVertex bl{p0.x, p1.y, uv0.x, uv1.y, r, g, b, a};
  const UiVertex br{p1.x, p1.y, uv1.x, uv1.y, r, g, b, a};
  // Two triangles sharing the diagonal from tr to bl. Mirrored nodes reverse the winding, which
  // does no harm because the renderer draws with culling off.
  vertices.insert(vertices.end(), {tl, bl, tr, tr, bl, br});
}

Color Multiply(const Color& a, const Color& b) {
  return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

void Canvas::OnEnable() {
  // The registry files entries by scene, which is reached through the object, so a component
  // without one stays out.
  if (gameObject()) UiRegistry::Add(*this);
}

void Canvas::OnDisable() {
  if (gameObject()) UiRegistry::Remove(*this);
}

// Blends the width and height ratios as logarithms, so doubling and halving cancel out. With a
// 1080x1920 reference, a 2160x960 screen and a match of 0.5, the logs 1 and -1 give a scale of 1,
// where a plain average would give 1.25.
float Canvas::ScaleFactor(Vec2 screen) const {
  // The floors of 1, here and on the screen size below, keep the logs finite when a size is zero.
  // Layout divides by the result, so it must not be zero.
  const float rw = std::max(referenceResolution.x, 1.0f),
              rh = std::max(referenceResolution.y, 1.0f);
  const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  const float lw = std::log2(std::max(screen.x, 1.0f) / rw);
  const float lh = std::log2(std::max(screen.y, 1.0f) / rh);
  return std::exp2(lw + (lh - lw) * m);
}

void LayoutCanvas(const Canvas& canvas, Vec2 screen, const FrameView* view,
                  std::vector<UiNode>& out) {
  GameObject* root = canvas.gameObject();
  if (!root || !root->activeInHierarchy()) return;
  if (canvas.renderMode == CanvasMode::ScreenSpace) {
    const float s = canvas.ScaleFactor(screen);
    UiNode base;
    base.object = root;
    base.origin = Vec2(0, screen.y);  // bottom-left corner, y up from there
    base.scale = Vec2(s, s);
    base.lo = Vec2(0);
    // The screen measured in canvas units: 1080x1920 at scale 2 is a rect of 540 by 960.
    base.hi = screen / s;
    out.push_back(base);
    const size_t self = out.size() - 1;
    for (size_t i = 0; i < root->childCount(); ++i) {
      Walk(*root->child(i), out[self], Color{}, true, out);
    }
    return;
  }
  // World canvas: every direct child is a plate at a projected world point.
  if (!view || !view->hasCamera) return;
  const Mat4 viewProj = view->projection * view->view;
  const float h = static_cast<float>(view->height), w = static_cast<float>(view->width);
  struct Placed {
    GameObject* plate;
    UiNode anchor;
    float depth;
  };
  std::vector<Placed> placed;
  for (size_t i = 0; i < root->childCount(); ++i) {
    GameObject& plate = *root->child(i);
    if (!plate.activeSelf() || plate.destroyPending()) continue;
    // The plate's own position is the fallback when it has no anchor, or when the target is gone
    // and hideWithoutTarget is off.
    Vec3 world = plate.transform().position();
    if (const WorldAnchor* a = plate.GetComponent<WorldAnchor>()) {
      if (GameObject* t = a->target.Get()) {
        world = t->transform().position() + a->worldOffset;
      } else if (a->hideWithoutTarget) {
        continue;
      }
    }
    const Vec4 clip = viewProj * Vec4(world, 1);
    // The test must come before the division: a point behind the camera has a negative w and would
    // come out mirrored on the screen.
    if (clip.w <= 1e-4f) continue;  // behind the camera
    const Vec3 ndc = Vec3(clip) / clip.w;
    if (ndc.z < -1 || ndc.z > 1) continue;  // in front of the near plane or past the far one
    UiNode anchor;
    anchor.object = root;
    // Normalised coordinates run from -1 to 1 with y up, pixels from the top down, hence the
    // flipped y. The centre (0, 0) on a 1280x720 view lands at (640, 360).
    anchor.origin = Vec2((ndc.x + 1) * 0.5f * w, (1 - ndc.y) * 0.5f * h);
    // Pixels per world unit at that depth; the plate's own scale turns UI units into world units.
    const float ppu = view->projection[1][1] * 0.5f * h / clip.w;
    const Vec3 ls = plate.transform().localScale();
    const Vec3 lossy = plate.transform().lossyScale();
    // Dividing out the plate's own scale leaves its parents' share, because PlaceNode multiplies
    // the local scale in again. A local scale of zero gives zero instead of a division by zero.
    const Vec2 parentScale(ls.x != 0 ? lossy.x / ls.x : 0, ls.y != 0 ? lossy.y / ls.y : 0);
    anchor.scale = ppu * parentScale;
    placed.push_back({&plate, anchor, clip.w});
  }
  // Far plates first, so nearer ones cover them.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.depth > b.depth; });
  // The anchor's rect is empty, so the plate's own anchors all fall on the projected point and
  // only its size and pivot shape it.
  for (const Placed& p : placed) Walk(*p.plate, p.anchor, Color{}, false, out);
}

// ---- widgets ----

const AssetKind& HandlerName::Kind() {
  static const AssetKind kind{"button handler", &UiHandlers::Known};
  return kind;
}

const AssetKind& SpriteName::Kind() {
  static const AssetKind kind{"sprite", &UiAtlas::HasSprite};
  return kind;
}

// This is the size set on the UiRect, not the laid out one; with stretching anchors it is only the
// amount added to the anchor span.
float Widget::width() const {
  const UiRect* r = GetComponent<UiRect>();
  return r ? r->size.x : 0;
}
float Widget::height() const {
  const UiRect* r = GetComponent<UiRect>();
  return r ? r->size.y : 0;
}
void Widget::SetWidth(float w) {
  UiRect* r = GetComponent<UiRect>();
  // The size lives in UiRect, so a widget without one gets it here. Without an object the call
  // does nothing.
  if (!r && gameObject()) r = gameObject()->AddComponent<UiRect>();
  if (r) r->size.x = w;
}
void Widget::SetHeight(float h) {
  UiRect* r = GetComponent<UiRect>();
  if (!r && gameObject()) r = gameObject()->AddComponent<UiRect>();
  if (r) r->size.y = h;
}

bool UiImage::SetSprite(const std::string& name) {
  // An empty name is allowed and clears the sprite, which Build then draws as plain colour. An
  // unknown name leaves the current sprite in place.
  if (!name.empty() && !UiAtlas::HasSprite(name)) {
    Log::Error("Image: no sprite named \"" + name + "\"");
    return false;
  }
  sprite = SpriteName(name);
  return true;
}

void UiImage::SetFillAmount(float f) {
  // NaN and infinity count as empty; std::clamp alone would let NaN through.
  fillAmount = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

void UiImage::Build(UiMesh& mesh, const UiNode& node) const {
  const UiAtlas& atlas = UiAtlas::Get();
  const SpriteInfo* info = sprite.empty() ? nullptr : sprite.info();
  // The atlas's white patch stands in for a missing sprite, so the image becomes a solid rect in
  // its colour.
  if (!info) info = &atlas.white();
  const Color c = Multiply(color, node.tint);
  Vec2 lo = node.lo, hi = node.hi;
  Vec2 uv0 = info->uv0, uv1 = info->uv1;
  if (imageType == ImageType::Filled) {
    // Checked again here, so a value that did not come through SetFillAmount is bounded too.
    const float f = std::isfinite(fillAmount) ? std::clamp(fillAmount, 0.0f, 1.0f) : 0.0f;
    if (f <= 0) return;
    if (fillMethod == FillMethod::Horizontal) {
      hi.x = lo.x + (hi.x - lo.x) * f;
      // The texture is cut by the same share as the rect, so the picture is revealed rather than
      // squeezed. A fill of 0.25 on a 200 wide image shows its left quarter, 50 units wide.
      uv1.x = uv0.x + (uv1.x - uv0.x) * f;
    } else {
      hi.y = lo.y + (hi.y - lo.y) * f;
      // A vertical fill rises from the bottom: uv1.y, the lower edge, stays put and the upper edge
      // moves.
      uv0.y = uv1.y - (uv1.y - uv0.y) * f;
    }
  }
  if (imageType == ImageType::Sliced && info->sliced()) {
    NineSlice(mesh, node, lo, hi, *info, c);
    return;
  }
  mesh.Quad(node.ToScreen({lo.x, hi.y}), node.ToScreen({hi.x, lo.y}), uv0, uv1, c);
}

float Label::LineHeightAt(float size) const {
  const UiFont& f = UiAtlas::Get().font(bold);
  if (!f.loaded()) return 0;
  // Font metrics are in baked pixels, so they scale by size over bakedSize. A line height of 40
  // baked at 32 gives 20 at size 16 with a spacing of 1.
  return f.lineHeight() * size / f.bakedSize * lineSpacing;
}

// Applies textScale but lets enlarged text grow only as far as the box allows. Scales of 1 or less
// are used without measuring.
float Label::DrawnFontSize(Vec2 box) const {
  const float scale = std::isfinite(textScale) ? std::clamp(textScale, 0.25f, 4.0f) : 1.0f;
  const float wanted = fontSize * scale;
  if (scale <= 1) return wanted;
  // With wrapping, a word longer than the line would be cut: measure the
  // longest word on a line of its own.
  Label word = *this;
  // The copy keeps this label's font settings but never wraps, so the word is measured whole.
  word.wrap = false;
  word.text.clear();
  if (wrap) {
    std::string cur;
    auto keep = [&] {
      if (cur.size() > word.text.size()) word.text = cur;
      cur.clear();
    };
    for (char ch : text) ch == ' ' || ch == '\n' ? keep() : cur.push_back(ch);
    keep();
  }
  auto fits = [&](float size) {
    const std::vector<Line> lines = LayoutLinesAt(size, box.x);
    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    if (wrap && !word.text.empty())
      for (const Line& l : word.LayoutLinesAt(size, 0)) widest = std::max(widest, l.width);
    const float tall = LineHeightAt(size) * static_cast<float>(lines.size());
    // The half unit of slack keeps float rounding from rejecting text that fills its box exactly.
    return widest <= box.x + 0.5f && tall <= box.y + 0.5f;
  };
  if (fits(wanted)) return wanted;
  if (!fits(fontSize)) return fontSize;  // as authored: the rect is the data's to fix
  // Bisection that keeps lo at a size that fits and hi at one that did not. Ten halvings narrow a
  // span from 20 to 40 down to about 0.02, and returning lo gives a size that was tested, or
  // fontSize itself.
  float lo = fontSize, hi = wanted;
  for (int i = 0; i < 10; ++i) {
    const float mid = (lo + hi) * 0.5f;
    (fits(mid) ? lo : hi) = mid;
  }
  return lo;
}

std::vector<Label::Line> Label::LayoutLinesAt(float size, float maxWidth) const {
  const UiFont& font = UiAtlas::Get().font(bold);
  std::vector<Line> lines;
  if (!font.loaded()) return lines;
  const float s = size / font.bakedSize;
  auto advance = [&](uint32_t prev, uint32_t cp) {
    // Kerning belongs to the pair, so it needs the previous glyph; prev is 0 at the start of a
    // line. Build moves its pen by the same sums, so measured and drawn widths agree.
    return (font.Glyph(cp).advance + (prev ? font.Kerning(prev, cp) : 0)) * s;
  };
  auto measure = [&](const std::vector<uint32_t>& cps) {
    float w = 0;
    uint32_t prev = 0;
    for (uint32_t cp : cps) {
      w += advance(prev, cp);
      prev = cp;
    }
    return w;
  };
  std::vector<uint32_t> all = DecodeUtf8(text);
  // Starts with one empty paragraph, so text without a newline still has somewhere to go and two
  // newlines in a row leave an empty one between them.
  std::vector<std::vector<uint32_t>> paragraphs(1);
  for (uint32_t cp : all) {
    if (cp == '\n') {
      paragraphs.emplace_back();
    } else if (cp != '\r') {
      paragraphs.back().push_back(cp);
    }
  }
  for (auto& para : paragraphs) {
    // Written as a negated test so that a NaN width also means no wrapping.
    if (!wrap || !(maxWidth > 0)) {
      lines.push_back({para, measure(para)});
      continue;
    }
    // Greedy: break at the last space that fits; a word longer than the line is cut.
    std::vector<uint32_t> cur;
    size_t i = 0;
    while (i < para.size()) {
      size_t end = i;
      while (end < para.size() && para[end] != ' ') ++end;
      std::vector<uint32_t> word(para.begin() + static_cast<long>(i),
                                 para.begin() + static_cast<long>(end));
      std::vector<uint32_t> trial = cur;
      if (!trial.empty()) trial.push_back(' ');
      trial.insert(trial.end(), word.begin(), word.end());
      // An empty line accepts the word at any width, since moving it to yet another line would
      // gain nothing.
      if (measure(trial) <= maxWidth || cur.empty()) {
        if (cur.empty() && measure(word) > maxWidth) {
          // Cut the long word into pieces that fit.
          std::vector<uint32_t> piece;
          for (uint32_t cp : word) {
            piece.push_back(cp);
            // A piece keeps at least one glyph even if that is too wide, so a very narrow box
            // still makes progress.
            if (measure(piece) > maxWidth && piece.size() > 1) {
              piece.pop_back();
              lines.push_back({piece, measure(piece)});
              // The glyph that did not fit opens the next piece.
              piece = {cp};
            }
          }
          // The last piece stays open, so the next word can follow it on the same line.
          cur = piece;
        } else {
          cur = std::move(trial);
        }
      } else {
        lines.push_back({cur, measure(cur)});
        cur = word;
      }
      // Steps over the one space that ended the word; trial puts it back when the next word joins
      // the line, and at a break it is dropped.
      i = end < para.size() ? end + 1 : end;
    }
    // Runs for an empty paragraph too, so a blank line keeps its height.
    lines.push_back({cur, measure(cur)});
  }
  return lines;
}

float Label::PreferredWidth() const {
  float w = 0;
  Label flat = *this;
  // With wrapping off only newlines break the text, so this is the width at which no line would
  // need to wrap.
  flat.wrap = false;
  for (const Line& l : flat.LayoutLines(0)) w = std::max(w, l.width);
  return w;
}

void Label::Build(UiMesh& mesh, const UiNode& node) const {
  const UiFont& font = UiAtlas::Get().font(bold);
  if (!font.loaded() || text.empty()) return;
  const float size = DrawnFontSize(node.hi - node.lo);
  const float s = size / font.bakedSize;
  const float lineH = LineHeightAt(size);
  const std::vector<Line> lines = LayoutLinesAt(size, node.hi.x - node.lo.x);
  const float total = lineH * static_cast<float>(lines.size());
  // Alignment values count through a 3 by 3 grid row by row from the top left: 5 gives row 1 and
  // column 2, the middle right.
  const int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
  // Upper edge of the whole block of lines, in local units with y up. Text taller than its box
  // overflows downward, evenly both ways, or upward, depending on the row.
  float top = row == 0   ? node.hi.y
              : row == 1 ? (node.lo.y + node.hi.y) * 0.5f + total * 0.5f
                         : node.lo.y + total;
  const Color c = Multiply(color, node.tint);
  const bool shadowed = shadowColor.a > 0;
  // The shadow's alpha is multiplied by the text's, so fading the text fades its shadow along with
  // it.
  const Color sc = Multiply(
      Color{shadowColor.r, shadowColor.g, shadowColor.b, shadowColor.a * color.a}, node.tint);
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    // Spare line height is split evenly above and below the glyphs. With a line of 40, a scaled
    // ascent of 24 and a descent of 8, the spare 8 leaves 4 on top and the baseline sits 28 below
    // the line's top.
    const float baseline = top - lineH * static_cast<float>(li) -
                           (lineH - (font.ascent + font.descent) * s) * 0.5f - font.ascent * s;
    float pen = col == 0   ? node.lo.x
                : col == 1 ? (node.lo.x + node.hi.x - line.width) * 0.5f
                           : node.hi.x - line.width;
    uint32_t prev = 0;
    for (uint32_t cp : line.codepoints) {
      const GlyphInfo& g = font.Glyph(cp);
      if (prev) pen += font.Kerning(prev, cp) * s;
      // Glyphs without area, such as a space, draw nothing but still move the pen.
      if (g.x1 > g.x0) {
        const Vec2 p0(pen + g.x0 * s, baseline - g.y0 * s), p1(pen + g.x1 * s, baseline - g.y1 * s);
        // The shadow goes into the mesh before its glyph, so the glyph covers it. The offset is in
        // local units and scales with the canvas.
        if (shadowed) {
          mesh.Quad(node.ToScreen(p0 + shadowOffset), node.ToScreen(p1 + shadowOffset), g.uv0,
                    g.uv1, sc);
        }
        mesh.Quad(node.ToScreen(p0), node.ToScreen(p1), g.uv0, g.uv1, c);
      }
      pen += g.advance * s;
      prev = cp;
    }
  }
}

float Slider::value() const {
  // Bounded on reading as well, so a stored value that did not pass through SetValue cannot draw a
  // fill outside the track.
  return std::isfinite(value_) ? std::clamp(value_, 0.0f, 1.0f) : 0.0f;
}

void Slider::SetValue(float v) { value_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void Slider::Build(UiMesh& mesh, const UiNode& node) const {
  const UiAtlas& atlas = UiAtlas::Get();
  auto draw = [&](const SpriteName& name, Vec2 lo, Vec2 hi, const Color& c) {
    const SpriteInfo* info = name.empty() ? nullptr : name.info();
    if (!info) info = &atlas.white();
    if (info->sliced()) {
      NineSlice(mesh, node, lo, hi, *info, c);
    } else {
      mesh.Quad(node.ToScreen({lo.x, hi.y}), node.ToScreen({hi.x, lo.y}), info->uv0, info->uv1, c);
    }
  };
  draw(backgroundSprite, node.lo, node.hi, Multiply(backgroundColor, node.tint));
  const float v = value();
  // At zero only the background is drawn.
  if (v <= 0) return;
  const Vec2 lo = node.lo + Vec2(padding), hi = node.hi - Vec2(padding);
  // Padding that uses up the whole rect leaves no room for a fill.
  if (hi.x <= lo.x || hi.y <= lo.y) return;
  // The fill sprite is fitted to the shorter rect, not cropped as a Filled image is, so a sliced
  // one keeps its rounded end. A 200 wide slider with padding 5 at 0.5 fills 95 of the inner 190.
  draw(fillSprite, lo, Vec2(lo.x + (hi.x - lo.x) * v, hi.y), Multiply(color, node.tint));
}

// ---- buttons and handlers ----

std::function<void(const Button&)> Button::anyClick;

void Button::OnEnable() {
  if (gameObject()) UiRegistry::Add(*this);
}

void Button::OnDisable() {
  if (gameObject()) UiRegistry::Remove(*this);
}

// Runs anyClick, then the named handler, then onClick. The interactable flag is not looked at
// here, so callers must check it first.
bool Button::Click() {
  if (anyClick) {
    auto fn = anyClick;  // a copy: the callback may replace itself
    fn(*this);
  }
  bool called = false;
  if (!handler.empty()) {
    // A target that was never set means the button's own object. One that was set but has since
    // been destroyed gives null and ends in the error below.
    GameObject* t = target.IsNull() ? gameObject() : target.Get();
    if (t) called = UiHandlers::Invoke(*t, handler.name());
    if (!called) {
      Log::Error("Button: no handler \"" + handler.name() + "\" on " +
                 (t ? "\"" + t->name() + "\"" : "a destroyed object"));
    }
  }
  if (onClick) {
    // Copy first: the callback may rebind or destroy this button.
    auto fn = onClick;
    fn();
    // A bound onClick makes the click count as handled even if the named handler failed.
    called = true;
  }
  return called;
}

void UiHandlers::Add(std::string name, const std::type_info& type,
                     std::function<bool(Component&)> call,
                     std::function<bool(const Component&)> matches) {
  // One name may serve several component types, each with its own entry in the list.
  auto& list = Handlers()[std::move(name)];
  for (auto& e : list) {
    // Compares the type_info objects, not their addresses, since one type can have more than one
    // of them across shared libraries.
    if (*e.type == type) {  // registering again replaces
      e.call = std::move(call);
      e.matches = std::move(matches);
      return;
    }
  }
  list.push_back({&type, std::move(call), std::move(matches)});
}

bool UiHandlers::Invoke(GameObject& target, std::string_view name) {
  auto it = Handlers().find(name);
  if (it == Handlers().end()) return false;
  // Copy the component list: the handler may add or remove components.
  std::vector<Ref<Component>> comps;
  for (const auto& c : target.components()) comps.emplace_back(c.get());
  for (const Ref<Component>& ref : comps) {
    Component* c = ref.Get();
    if (!c) continue;
    for (const HandlerEntry& e : it->second) {
      // The first component with a matching entry takes the call and its answer is returned; later
      // components with the same handler are not asked.
      if (e.matches(*c)) return e.call(*c);
    }
  }
  return false;
}

// Tests the type without running the handler, which lets the load check use it on prototypes.
bool UiHandlers::Has(const Component& c, std::string_view name) {
  auto it = Handlers().find(name);
  if (it == Handlers().end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&c](const HandlerEntry& e) { return e.matches(c); });
}

bool UiHandlers::Known(std::string_view name) { return Handlers().count(name) > 0; }

std::optional<LoadError> CheckButtonHandlers(const TemplateLibrary& lib) {
  std::optional<LoadError> error;
  ForEachPrototype(lib, [&](const TemplateDef& def, size_t index, Component& proto) {
    const Button* b = dynamic_cast<const Button*>(&proto);
    if (!b) return true;
    const std::string where = ObjectPath(def, index) + "/Button";
    // Stores the error in the outer variable and returns false, so each failed check below can
    // report and leave in one statement.
    auto fail = [&](std::string msg) {
      error = LoadError{def.file, where, std::move(msg)};
      return false;
    };
    if (b->handler.empty()) return fail("the button has no handler");
    if (!UiHandlers::Known(b->handler.name())) {
      return fail("no component type has a handler named \"" + b->handler.name() + "\"");
    }
    // Starts from the button's own object, the same default that Click uses for a target that is
    // not set.
    size_t target = index;
    // While still unresolved, the reference holds an index into the template's object list.
    if (b->target.IsUnresolved()) {
      target = b->target.UnresolvedIndex();
    } else if (!b->target.IsNull()) {
      return true;  // bound to a live object in code; checked when clicked
    }
    // This must come before the loop below, which indexes objects with the value.
    if (target >= def.objects.size()) return fail("the button's target is not in the file");
    // A target that stands for another template carries that template's root components.
    const TemplateDef* d = &def;
    size_t at = target;
    // A nested template may itself have a nested root, so the chain is followed until a real
    // object is reached; index 0 is the root of each template.
    while (d->objects[at].nested) {
      d = d->objects[at].nested;
      at = 0;
    }
    for (const auto& p : d->objects[at].prototypes) {
      // One matching component is enough, just as Invoke needs only one.
      if (UiHandlers::Has(*p, b->handler.name())) return true;
    }
    // Names the target as this file sees it, not as the nested template that was searched.
    return fail("the object \"" + ObjectPath(def, target) +
                "\" has no component with the handler \"" + b->handler.name() + "\"");
  });
  return error;
}

void RegisterUiComponents() {
  ComponentRegistry::Register<Canvas>("Canvas");
  ComponentRegistry::Register<UiRect>("UiRect");
  // The string is the name the registry knows the type by, and it can differ from the class name,
  // as it does here.
  ComponentRegistry::Register<UiImage>("Image");
  ComponentRegistry::Register<Sprite>("Sprite");
  ComponentRegistry::Register<Label>("Label");
  ComponentRegistry::Register<Slider>("Slider");
  ComponentRegistry::Register<Button>("Button");
  ComponentRegistry::Register<WorldAnchor>("WorldAnchor");
  ComponentRegistry::Register<TweenPosition>("TweenPosition");
  ComponentRegistry::Register<TweenScale>("TweenScale");
  ComponentRegistry::Register<TweenColor>("TweenColor");
  ComponentRegistry::Register<TweenAlpha>("TweenAlpha");
}

}  // namespace swathe
