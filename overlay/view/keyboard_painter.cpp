/*
 * Paints a whole keyboard picture with cairo and Pango, from the bottom up: cleared surface,
 * background, keys with their captions, then the paused veil and badge. Nothing is kept between
 * calls, so the result depends only on the arguments and the fonts at hand. Where the picture is
 * not translucent, colours are made opaque before or while they are set. The shape helper only
 * adds to the current path, and its callers choose the colour and fill.
 */
#include "view/keyboard_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

namespace overlay {
namespace {

// A Pango layout is a reference-counted GObject, while a font description is a plain structure
// with its own free function, hence two deleters.
struct GObjectRelease {
    void operator()(void* object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectRelease>;

struct FontRelease {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using FontPtr = std::unique_ptr<PangoFontDescription, FontRelease>;

void setColour(cairo_t* cairo, const Palette::Colour& colour, bool translucent) {
    cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue,
                          translucent ? colour.alpha : 1.0);
}

// Adds a clockwise outline to the path, starting at the top right corner. The new sub-path keeps
// cairo from drawing a line from the previous shape, so several rectangles can share one fill. The
// radius is cut to half the shorter side, since larger corner arcs would overlap.
void roundedRect(cairo_t* cairo, const Rect& rect, double radius) {
    radius = std::min({radius, rect.width / 2, rect.height / 2});
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, rect.right() - radius, rect.y + radius, radius, -quarter, 0);
    cairo_arc(cairo, rect.right() - radius, rect.bottom() - radius, radius, 0, quarter);
    cairo_arc(cairo, rect.x + radius, rect.bottom() - radius, radius, quarter, 2 * quarter);
    cairo_arc(cairo, rect.x + radius, rect.y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cairo);
}

// Opaque colours are the translucent ones blended over the background, so an uncomposited
// screen shows the same picture without the desktop behind it.
Palette::Colour over(const Palette::Colour& top, const Palette::Colour& bottom) {
    // For example, the default key red 1.0 at alpha 0.13 over background red 0.08 gives 0.13 +
    // 0.08 x 0.87, about 0.2.
    const auto mix = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
    return {mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue),
            1.0};
}

void drawCaption(cairo_t* cairo, const std::string& caption, const Rect& box,
                 const Palette::Colour& colour, std::optional<double> largestPoints = {}) {
    if (caption.empty()) return;
    LayoutPtr layout(pango_cairo_create_layout(cairo));
    pango_layout_set_text(layout.get(), caption.c_str(), -1);
    // Single characters large, words (modifier names) small; a caption wider than its key is
    // drawn smaller until it fits.
    const bool word = g_utf8_strlen(caption.c_str(), -1) > 2;
    FontPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), "Sans");
    int width = 0;
    int height = 0;
    // Tries sizes in half-point steps down to 4 points. A caption still too wide at 4 is drawn at
    // that size and sticks out evenly on both sides, because width and height hold the last
    // measurement. The 3 pixels keep the text off the edges: a 29 pixel key takes up to 26 pixels
    // of text.
    for (double points = largestPoints.value_or(word ? 7.5 : 12.0); points >= 4.0; points -= 0.5) {
        pango_font_description_set_size(font.get(), static_cast<int>(points * PANGO_SCALE));
        pango_layout_set_font_description(layout.get(), font.get());
        pango_layout_get_pixel_size(layout.get(), &width, &height);
        if (width <= box.width - 3) break;
    }
    cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_move_to(cairo, box.x + (box.width - width) / 2, box.y + (box.height - height) / 2);
    pango_cairo_show_layout(cairo, layout.get());
}

void drawPausedBadge(cairo_t* cairo, const Rect& area, const Palette& palette, bool translucent) {
    setColour(cairo, palette.pausedVeil, translucent);
    cairo_rectangle(cairo, area.x, area.y, area.width, area.height);
    cairo_fill(cairo);
    const Rect badge{area.width / 2 - 60, area.height / 2 - 18, 120, 36};
    setColour(cairo, palette.pausedBadge, translucent);
    roundedRect(cairo, badge, 8);
    cairo_fill(cairo);
    // Two bars, the usual pause sign, then the word.
    cairo_set_source_rgb(cairo, 0.1, 0.1, 0.1);
    cairo_rectangle(cairo, badge.x + 14, badge.y + 10, 5, 16);
    cairo_rectangle(cairo, badge.x + 23, badge.y + 10, 5, 16);
    cairo_fill(cairo);
    // The bars end 28 pixels into the badge, so the text box starts at 30 and stops 4 short of the
    // right edge.
    drawCaption(cairo, "paused", {badge.x + 30, badge.y, badge.width - 34, badge.height},
                {0.1, 0.1, 0.1, 1.0}, 11.0);
}

}  // namespace

void paintKeyboard(cairo_t* cairo, const KeyboardPicture& picture, const KeyboardMetrics& metrics,
                   const Palette& palette) {
    const auto& geometry = keyboardGeometry(picture.kind);
    const Size size = metrics.size(geometry);
    const bool translucent = picture.translucent;

    cairo_save(cairo);
    // SOURCE replaces pixels, alpha included. With OVER, painting a fully transparent colour would
    // change nothing and the previous frame would stay visible.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_paint(cairo);
    setColour(cairo, palette.background, translucent);
    // Square corners when opaque: rounded ones would leave cleared pixels showing outside the
    // background.
    roundedRect(cairo, {0, 0, size.width, size.height}, translucent ? 10 : 0);
    cairo_fill(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);

    // The blended colour is already opaque, so idle keys look the same whether or not the surface
    // can show transparency.
    const auto keyColour = translucent ? palette.key : over(palette.key, palette.background);
    for (const auto& key : geometry.keys) {
        const bool held = picture.held.contains(key.id);
        const auto& fill = held ? palette.held : keyColour;
        for (std::size_t index = 0; index < key.parts.size(); ++index) {
            Rect rect = metrics.keyRect(key.parts[index]);
            // With the default sizes the lower part of ISO enter starts at y = 73.5 and the upper
            // one ends at 70.5. Moving up by 3 + 4 gives 66.5, an overlap of 4 pixels that covers
            // the rounded corners between them.
            if (index > 0) {
                // A later part of an L-shaped key reaches up into the part above it, so that
                // the two read as one key.
                rect.y -= metrics.keyGap + 4;
                rect.height += metrics.keyGap + 4;
            }
            roundedRect(cairo, rect, 4);
        }
        // All parts of a key are filled in one go, so the overlap is not blended twice and shows
        // no darker or lighter band. A held key keeps its own alpha even on an opaque picture,
        // where the background below it is already solid.
        setColour(cairo, fill, translucent || held);
        cairo_fill(cairo);
        const auto label = picture.labels.find(key.id);
        if (label != picture.labels.end()) {
            drawCaption(cairo, label->second, metrics.keyRect(key.parts.front()), palette.caption);
        }
    }
    if (picture.paused) {
        drawPausedBadge(cairo, {0, 0, size.width, size.height}, palette, translucent);
    }
    cairo_restore(cairo);
}

}  // namespace overlay
