// kelvaro_artwork: draws the pedal's seventeen PNG images.
//
//   kelvaro_artwork <output folder> [--preview <file>] [--fonts <folder>]
//
// Each image is written as 8-bit RGBA, non-interlaced, at the size the editor
// lays it out at, and read back to make sure it decodes as written.
// --preview also writes a stand-in of the whole editor for judging the result.

#include "ArtworkKit.h"
#include "BoostDial.h"
#include "EditorPreview.h"
#include "Icons.h"
#include "PedalBackground.h"
#include "SmallKnob.h"
#include "Switches.h"

#include <functional>
#include <iostream>
#include <map>

namespace
{
    // One entry per PNG: the file name, the size the drawing must come out at, and the function
    // that draws it. run checks each drawn image against these width and height values before
    // writing it.
    struct Artwork
    {
        const char* fileName;
        int width, height;
        std::function<juce::Image()> draw;
    };

    // The table is built afresh on each call. Where a lambda passes a size to its draw function,
    // that size must match the entry's width and height, or run stops with a wrong-size error.
    std::vector<Artwork> allArtwork()
    {
        return {
            { "background.png",          980, 980, drawPedalBackground },
            { "bg-light.png",            980, 980, drawBackgroundLight },
            { "button-bypass-off.png",   105, 66,  [] { return drawFootswitch (true); } },
            { "button-bypass-on.png",    105, 66,  [] { return drawFootswitch (false); } },
            { "button-gain-off.png",     108, 69,  [] { return drawGainButton (false, 108, 69); } },
            { "button-gain-on.png",      105, 66,  [] { return drawGainButton (true, 105, 66); } },
            { "button-big-ir.png",       406, 409, [] { return drawBoostPlate (true); } },
            { "button-big.png",          406, 409, [] { return drawBoostPlate (false); } },
            { "rotary.png",              57,  58,  drawSmallKnobBase },
            { "button-big-dial.png",     499, 500, drawBoostDial },
            { "resize-hover.png",        56,  55,  [] { return drawResizeIcon (true); } },
            { "resize.png",              56,  55,  [] { return drawResizeIcon (false); } },
            { "rotary-dial.png",         55,  55,  drawSmallKnobDial },
            { "settings-gear-hover.png", 53,  52,  [] { return drawSettingsGearIcon (true); } },
            { "settings-gear.png",       53,  52,  [] { return drawSettingsGearIcon (false); } },
            { "tuner-hover.png",         49,  42,  [] { return drawTunerIcon (true); } },
            { "tuner.png",               49,  42,  [] { return drawTunerIcon (false); } },
        };
    }

    void writePng (const juce::Image& image, const juce::File& file)
    {
        // FileOutputStream writes at the end of an existing file, so the old file is removed
        // first. Without this, a rerun would append the new PNG to the old bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);

        // A failure to open or to encode throws, and main reports the exception and ends the whole
        // run with exit code 1.
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }

    // Checks the file on disk in two ways: the raw IHDR bytes give the pixel format, and a full
    // decode gives the size.
    void checkWritten (const juce::File& file, int width, int height)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // The PNG signature takes 8 bytes, then IHDR's length and type take 8, then width and
        // height take 16..23. So byte 24 is the bit depth, 25 the colour type and 28 the interlace
        // method. Requiring more than 33 bytes keeps every offset read in range.
        const auto* data = static_cast<const unsigned char*> (bytes.getData());

        // IHDR: bit depth 8, colour type 6 (RGBA), interlace 0.
        const bool rgba = bytes.getSize() > 33 && data[24] == 8 && data[25] == 6 && data[28] == 0;
        // If decoding fails, the result is a null image with width 0, which the size test below
        // rejects.
        const auto decoded = juce::ImageFileFormat::loadFrom (file);

        if (! rgba || decoded.getWidth() != width || decoded.getHeight() != height)
            throw std::runtime_error (file.getFullPathName().toStdString() + " is not the 8-bit RGBA image it should be");
    }

    // Returns the process exit code. A usage error gives 2; write and size failures throw to main
    // instead, which returns 1.
    int run (const juce::StringArray& args)
    {
        // Any first argument beginning with a dash is taken for an option, so the output folder
        // has to come first.
        if (args.isEmpty() || args[0].startsWith ("-"))
        {
            std::cerr << "usage: kelvaro_artwork <output folder> [--preview <file>] [--fonts <folder>]\n";
            return 2;
        }

        // Relative paths resolve against the working directory; an absolute path is kept as given.
        const juce::File outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
        // Returns the argument after the named flag. A flag that is last, with nothing after it,
        // counts as absent. For example, "out --preview p.png" gives "p.png" for --preview.
        const auto option = [&args] (const char* name, const juce::String& fallback)
        {
            const int i = args.indexOf (name);
            return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
        };

        // Typefaces are loaded before any image is drawn. Without --fonts, the DejaVu folder is
        // used.
        ArtworkKit::loadTypefaces (juce::File (option ("--fonts", "/usr/share/fonts/truetype/dejavu")));

        // createDirectory also reports success when the folder already exists, so a rerun
        // overwrites the images in place.
        if (! outputFolder.createDirectory())
            throw std::runtime_error ("cannot create " + outputFolder.getFullPathName().toStdString());

        // Holds each drawn image under its file name for the preview step.
        std::map<juce::String, juce::Image> rendered;

        for (const auto& artwork : allArtwork())
        {
            const auto image = artwork.draw();
            // jassert only checks in debug builds; in release builds the image goes on to be
            // written whatever its format.
            jassert (image.getFormat() == juce::Image::ARGB);

            // A draw function that ignores its entry's size stops the run before that file is
            // written. Files written earlier are kept.
            if (image.getWidth() != artwork.width || image.getHeight() != artwork.height)
                throw std::runtime_error (std::string (artwork.fileName) + " was drawn at the wrong size");

            const auto file = outputFolder.getChildFile (artwork.fileName);
            writePng (image, file);
            // Read-back happens after each write, so the run stops at the first bad file.
            checkWritten (file, artwork.width, artwork.height);
            // The in-memory images, not the decoded files, are what the preview composes from.
            rendered[artwork.fileName] = image;
            std::cout << file.getFullPathName() << " (" << file.getSize() << " bytes)\n";
        }

        // The fallback is empty, so no preview is made unless --preview names a file.
        const auto previewPath = option ("--preview", {});
        if (previewPath.isNotEmpty())
        {
            const auto preview = juce::File::getCurrentWorkingDirectory().getChildFile (previewPath);
            // One composition yields both the full preview and the top crop. The crop takes 440 by
            // 150 pixels at (270, 50) and doubles it to 880 by 300.
            const auto editor = composeEditorPreview (rendered, 0.62f, 0.5f, 0.37f, true);
            writePng (editor, preview);
            writePng (editor.getClippedImage ({ 270, 50, 440, 150 }).rescaled (880, 300, juce::Graphics::highResamplingQuality),
                      preview.getSiblingFile (preview.getFileNameWithoutExtension() + "-top.png"));
            // Every extra file sits beside the preview, named from its base name. For example,
            // p.png gives p-top.png, p-bypassed.png and p-details.png.
            writePng (composeEditorPreview (rendered, 0.0f, 0.0f, 1.0f, false),
                      preview.getSiblingFile (preview.getFileNameWithoutExtension() + "-bypassed.png"));
            writePng (composeDetailSheet (rendered), preview.getSiblingFile (preview.getFileNameWithoutExtension() + "-details.png"));
            std::cout << preview.getFullPathName() << "\n";
        }

        return 0;
    }
}

int main (int argc, char* argv[])
{
    // JUCE's GUI subsystems stay initialised for as long as this object lives, which covers every
    // font and image use inside run.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    // argv[0], the program name, is skipped; each argument is decoded as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Only std::exception and its subclasses are caught here; each is reported on stderr with exit
    // code 1.
    try
    {
        return run (args);
    }
    catch (const std::exception& e)
    {
        std::cerr << "kelvaro_artwork: error: " << e.what() << "\n";
        return 1;
    }
}
