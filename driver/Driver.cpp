/*
 * Chooses one job from the configuration, reading an array back, converting a font or converting
 * pictures, and sends its result through the caller's RunOutput. Lines or bytes go out first and
 * Finish comes last, so a run that throws or reports a refusal beforehand never reaches Finish.
 * The report carries the notes and, with keepPictures, the pictures themselves.
 */
#include "driver/Driver.h"

#include <utility>

namespace {

AddLineFunction LinesTo(RunOutput& output)
{
    // The function holds a reference to output and must not be called once that object is gone.
    return [&output](const std::string& line) { output.AddLine(line); };
}

RunReport ReadBack(const Configuration& configuration, RunOutput& output)
{
    RunReport report;
    // Here the picture goes into the report and no bytes are written. previewFormat plays no part,
    // so a picture that is not one-bit is not refused for Pbm.
    if (configuration.keepPictures) {
        DecodedPicture decoded =
            DecodeSourcePicture(configuration.decodeFile, configuration.decode);
        report.notes = std::move(decoded.notes);
        report.picture = std::move(decoded.picture);
        output.Finish(nullptr);
        return report;
    }
    const DecodedFile decoded = DecodeSourceFile(configuration.decodeFile, configuration.decode,
                                                 configuration.previewFormat);
    output.AddBytes(decoded.picture);
    output.Finish(nullptr);
    report.notes = decoded.notes;
    return report;
}

RunReport ConvertFontFile(const FontJob& job, const Configuration& configuration, RunOutput& output)
{
    RunReport report;
    const ConvertedFont converted = ConvertFont(job);
    std::optional<Picture> preview;
    if (configuration.makePreview || configuration.keepPictures)
        preview = FontPreviewPicture(converted, job);
    std::optional<std::vector<std::uint8_t>> file;
    if (configuration.makePreview)
        file = PreviewFile(*preview, configuration.previewFormat);
    // The preview and its file are complete before the first line goes out, so a failure in making
    // them leaves the output untouched.
    WriteFontText(converted, job, LinesTo(output));
    output.Finish(file ? &*file : nullptr);
    for (const std::string& note : converted.notes)
        report.notes.push_back({job.file, note});
    if (configuration.keepPictures) {
        report.picture = std::move(preview);
        report.pictureName = converted.source.name;
    }
    return report;
}

RunReport ConvertPictureFiles(const Configuration& configuration, RunOutput& output)
{
    RunReport report;
    // Streaming is ruled out when the report must keep the items. The output is asked last, so it
    // hears the question only for a job that can stream. Run has already returned for an empty
    // list, which makes front() valid.
    if (!configuration.keepPictures &&
        StreamsConversion(configuration.pictures, configuration.conversion) &&
        output.TakesTextAsItComes()) {
        StreamedConversion streamed = ConvertStreamed(configuration.pictures.front(),
                                                      configuration.conversion, LinesTo(output));
        // Lines may already have been added by now; leaving out Finish is what tells the output
        // not to keep them.
        if (streamed.refusal) {
            report.refusals.push_back(std::move(*streamed.refusal));
            return report;
        }
        output.Finish(nullptr);
        report.notes = std::move(streamed.notes);
        return report;
    }
    // Every picture is loaded and checked before anything is written, so that a refusal
    // of any of them leaves the output as it was.
    Conversion conversion = ConvertPictures(configuration.pictures, configuration.conversion);
    if (!conversion.refusals.empty()) {
        report.refusals = std::move(conversion.refusals);
        return report;
    }
    std::optional<std::vector<std::uint8_t>> preview;
    if (configuration.makePreview)
        preview =
            PreviewFile(PreviewPicture(conversion.items.front()), configuration.previewFormat);
    const std::vector<PictureMessage> sizes =
        WriteSource(conversion.items, configuration.conversion, LinesTo(output));
    output.Finish(preview ? &*preview : nullptr);
    // The notes are drawn from the items, so they must be collected before the items are moved
    // into the report.
    report.notes = ConversionNotes(conversion.items);
    report.notes.insert(report.notes.end(), sizes.begin(), sizes.end());
    if (configuration.keepPictures)
        report.items = std::move(conversion.items);
    return report;
}

} // namespace

// The order of the tests decides when several jobs are set: decodeFile wins over a font, and a
// font over pictures. With none of them the report is empty and Finish is not called.
RunReport Run(const Configuration& configuration, RunOutput& output)
{
    if (!configuration.decodeFile.empty())
        return ReadBack(configuration, output);
    if (configuration.font)
        return ConvertFontFile(*configuration.font, configuration, output);
    if (configuration.pictures.empty())
        return {};
    return ConvertPictureFiles(configuration, output);
}
