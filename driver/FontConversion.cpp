/*
 * Turns a font job into a ConvertedFont, then writes that as source text or draws it as a picture.
 * ConvertFont has to run first: it gathers the characters, loads the font, settles the array name
 * and runs the checks whose results the other two functions reuse. It writes no text itself, so
 * its failures come before any output.
 */
#include "driver/FontConversion.h"

#include "base/Exception.h"
#include "output/Output.h"

#include <fstream>

namespace {

// The character file is a firmware's own strings: small, read whole.
constexpr std::uintmax_t kLargestCharactersFile = 64 << 20;

CharacterSet ReadCharacters(const FontJob& job)
{
    if (!job.charactersFile)
        return job.characters;
    std::ifstream in(*job.charactersFile, std::ios::binary);
    if (!in)
        throw Exception("cannot open character file " + job.shownCharactersFile);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to unsigned. The limit is
    // inclusive: 67108864 bytes pass, one more is refused.
    if (size < 0 || static_cast<std::uintmax_t>(size) > kLargestCharactersFile)
        throw Exception("character file " + job.shownCharactersFile +
                        " is not a text file of at most 64 MiB");
    in.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that has become shorter since it was measured fails here, because read must deliver
    // all size bytes. An empty file passes and hands on an empty text.
    if (!in.read(text.data(), size))
        throw Exception("cannot read character file " + job.shownCharactersFile);
    return CharactersOfText(text, "character file " + job.shownCharactersFile);
}

} // namespace

ConvertedFont ConvertFont(const FontJob& job)
{
    const CharacterSet characters = ReadCharacters(job);
    ConvertedFont converted{
        LoadFont(job.file, job.shownName, characters, job.font), job.source, {}, {}};
    if (converted.source.name.empty()) {
        // The name is derived after loading because it needs the loaded font's size. Only a
        // derived name is tested here, not one given in the job.
        converted.source.name = FontArrayName(job.file, converted.font.size);
        if (!IsArrayName(converted.source.name))
            throw Exception(job.shownName + " gives no array name: " + converted.source.name +
                                " is not one",
                            kArrayNameStep);
    }
    if (!converted.font.missing.empty())
        converted.notes.push_back(
            "left out " + std::to_string(converted.font.missing.size()) +
            " characters the font lacks: " + CodePointList(converted.font.missing));
    // This follows the naming so that the check sees the source settings with their final array
    // name.
    converted.checked = CheckFontSource(converted.font, converted.source);
    for (const std::string& note : converted.checked.notes)
        converted.notes.push_back(note);
    // The result serves only the note: 900 bytes coded as 600 read "900 bytes of cells, 600
    // compressed" if cells.compressed is set.
    if (converted.source.compressRle) {
        const CellCompression cells = CompressCells(converted.font, converted.source);
        converted.notes.push_back(std::to_string(cells.size) + " bytes of cells, " +
                                  (cells.compressed
                                       ? std::to_string(cells.compressedSize) + " compressed"
                                       : "kept uncompressed: run-length coded they would be " +
                                             std::to_string(cells.compressedSize)));
    }
    // The picture is dropped; the call is made so that a sample FontPreview throws on ends the
    // conversion before any text is written.
    if (!job.sample.empty())
        FontPreview(converted.font, converted.checked, converted.source, job.sample);
    return converted;
}

void WriteFontText(const ConvertedFont& converted, const FontJob& job,
                   const AddLineFunction& addLine)
{
    // Uses converted.source, not job.source, whose name may still be empty.
    WriteFontSource(converted.font, converted.checked, job.file, converted.source, addLine);
}

Picture FontPreviewPicture(const ConvertedFont& converted, const FontJob& job)
{
    return FontPreview(converted.font, converted.checked, converted.source, job.sample);
}
