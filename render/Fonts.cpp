#include "render/Fonts.h"

namespace ovalin_ui::fonts
{

namespace
{

juce::String firstInstalled(std::initializer_list<const char*> preferred, const juce::String& otherwise)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* name : preferred)
        if (installed.contains(name))
            return name;
    return otherwise;
}

juce::Font make(const juce::String& family, float height, bool bold)
{
    return juce::Font(family, height, bold ? juce::Font::bold : juce::Font::plain);
}

// The glyph number `face` draws `c` with. Outlines are asked for by glyph number, which is the font's own
// glyph index on Windows (and the character itself only for JUCE's own typefaces, as on Linux).
int glyphFor(juce::Typeface& face, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
    return glyphs.isEmpty() ? -1 : glyphs.getFirst();
}

// True when `face` draws `c` with a glyph of its own rather than its missing-glyph box: a glyph other than
// the one a private-use code point no font maps gets (index 0 on Windows), and one that differs from it in
// shape (Linux maps every character to a glyph of its own number, the box included).
bool hasGlyph(juce::Typeface& face, juce::juce_wchar c)
{
    const int glyph = glyphFor(face, c), missing = glyphFor(face, 0xe000);
    if (glyph < 0 || glyph == missing)
        return false;
    juce::Path outline, box;
    face.getOutlineForGlyph(glyph, outline);
    face.getOutlineForGlyph(missing, box);
    return !outline.isEmpty() && outline.getBounds() != box.getBounds();
}

bool hasBoldStyle(const juce::Typeface& face)
{
    const auto style = face.getStyle();
    return style.containsIgnoreCase("bold") || style.containsIgnoreCase("heavy") ||
           style.containsIgnoreCase("black");
}

// A Chinese face completed where the installed substitute falls short: with the Latin family's
// glyphs when it carries no Latin letters (mixed texts such as "Solo · 低于门限" draw both
// scripts), and made bold by overstriking when it has no bold weight, as system text drawing
// does for such fonts.
class CompletedTypeface final : public juce::CustomTypeface
{
public:
    CompletedTypeface(juce::Typeface::Ptr latinFace, juce::Typeface::Ptr chineseFace, bool bold,
                      bool overstrike)
        : chineseFace(std::move(chineseFace)), overstrike(overstrike)
    {
        setCharacteristics(this->chineseFace->getName(), bold ? "Bold" : "Regular",
                           this->chineseFace->getAscent(), L' ');
        if (latinFace != nullptr)
        {
            addGlyphsFromOtherTypeface(*latinFace, 0x20, 0x5f); // printable ASCII
            addGlyphsFromOtherTypeface(*latinFace, 0xa0, 0x60); // Latin-1, e.g. the middle dot
        }
    }

protected:
    bool loadGlyphIfPossible(juce::juce_wchar c) override
    {
        if (!overstrike)
        {
            addGlyphsFromOtherTypeface(*chineseFace, c, 1);
            return true;
        }
        // Copies shifted right by up to 0.04 of the font height; all copies wind the same way,
        // so the non-zero fill of their sum is their union.
        constexpr float shift = 0.04f;
        juce::Path glyph, bold;
        if (const int index = glyphFor(*chineseFace, c); index >= 0)
            chineseFace->getOutlineForGlyph(index, glyph);
        for (const float dx : {0.0f, shift / 2.0f, shift})
            bold.addPath(glyph, juce::AffineTransform::translation(dx, 0.0f));
        const float advance = chineseFace->getStringWidth(juce::String::charToString(c));
        addGlyph(c, bold, glyph.isEmpty() ? advance : advance + shift);
        return true;
    }

private:
    juce::Typeface::Ptr chineseFace;
    bool overstrike;
};

// The Chinese face for one style: the installed family itself when it has Latin glyphs and,
// for bold, a bold weight of its own.
juce::Typeface::Ptr chineseTypeface(bool bold)
{
    const auto face = make(chineseFamily(), 20.0f, bold).getTypefacePtr();
    if (face == nullptr)
        return face;
    const bool latinMissing = !hasGlyph(*face, 'A'), overstrike = bold && !hasBoldStyle(*face);
    if (!latinMissing && !overstrike)
        return face;
    return new CompletedTypeface(latinMissing ? make(latinFamily(), 20.0f, bold).getTypefacePtr() : nullptr,
                                 face, bold, overstrike);
}

} // namespace

bool isPlainAscii(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p > 0x7f)
            return false;
    return true;
}

const juce::String& latinFamily()
{
    static const juce::String family =
        firstInstalled({"Segoe UI", "Inter", "DejaVu Sans", "Liberation Sans", "Noto Sans"},
                       juce::Font::getDefaultSansSerifFontName());
    return family;
}

const juce::String& chineseFamily()
{
    // JUCE's Linux font list reads single .ttf/.otf files only, so font collections (.ttc,
    // e.g. WenQuanYi or Noto CJK) stay out of reach there; Droid Sans Fallback is one .ttf.
    static const juce::String family =
        firstInstalled({"Microsoft YaHei UI", "Microsoft YaHei", "Droid Sans Fallback", "WenQuanYi Micro Hei",
                        "Noto Sans CJK SC", "Source Han Sans SC"},
                       latinFamily());
    return family;
}

juce::Font latin(float height, bool bold)
{
    return make(latinFamily(), height, bold);
}
juce::Font chinese(float height, bool bold)
{
    static const juce::Typeface::Ptr plainFace = chineseTypeface(false), boldFace = chineseTypeface(true);
    const auto& face = bold ? boldFace : plainFace;
    return face != nullptr ? juce::Font(face).withHeight(height) : make(chineseFamily(), height, bold);
}

void drawLine(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
              juce::Justification justification)
{
    if (text.isEmpty())
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                         justification);
    glyphs.draw(g);
}

juce::Font forText(const juce::String& text, float height, bool bold)
{
    return isPlainAscii(text) ? latin(height, bold) : chinese(height, bold);
}

} // namespace ovalin_ui::fonts
