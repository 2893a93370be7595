#pragma once

#include "base/PictureSink.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A font file checked before FreeType opens it. FreeType's BDF driver draws a glyph from a
// bitmap it never read, and its BDF and PCF drivers hold every glyph at once: a BDF font's
// structure is checked here, and what FreeType will hold for a BDF or PCF font is worked out
// from its glyphs' boxes, in 64-bit arithmetic, before anything is allocated.

enum class FontKind {
    // An sfnt font, or no font: FreeType tells.
    Other,
    Bdf,
    Pcf,
};

class FontFile {
public:
    FontKind kind = FontKind::Other;
    // What FreeType and the glyphs drawn from it will hold, beyond the file's bytes: known
    // for a BDF or PCF font.
    std::uint64_t memory = 0;

    // What FreeType opens: the file's bytes, or what a gzip-compressed file holds.
    std::span<const std::uint8_t> Bytes() const { return inflated_ ? content_ : file_; }

private:
    friend FontFile CheckFontFile(std::span<const std::uint8_t>, const std::string&,
                                  const MemoryBudget&);
    std::span<const std::uint8_t> file_;
    bool inflated_ = false;
    std::vector<std::uint8_t> content_;
};

// Inflates a gzip-compressed file (one level), then checks a BDF or PCF font's structure
// and what it needs against the budget, the file's bytes counted. Throws Exception naming
// the file (name) for a damaged file and for one beyond the budget.
FontFile CheckFontFile(std::span<const std::uint8_t> bytes, const std::string& name,
                       const MemoryBudget& budget);

// "damaged font file: NAME (DETAIL)", without the brackets when there is no detail.
std::string DamagedFont(const std::string& name, const std::string& detail = {});
