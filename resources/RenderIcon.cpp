// Build step: renders the program's SVG mark into the PNG sizes of the
// desktop's icon theme, so every icon file comes from the one drawing.
// Usage: qor_render_icon <mark.svg> <size> <out.png> [<size> <out.png>...]

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 4 || argc % 2 != 0)
    {
        std::cerr << "usage: qor_render_icon <mark.svg> <size> <out.png> [<size> <out.png>...]\n";
        return 2;
    }

    // A Drawable is a Component: without the message manager every one of
    // them asserts, and the singletons it leaves behind are reported as
    // leaks at exit. This opens no display, so the build needs none.
    const juce::ScopedJuceInitialiser_GUI gui;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto svg = cwd.getChildFile (argv[1]);
    auto drawable = juce::Drawable::createFromSVGFile (svg);

    if (drawable == nullptr)
    {
        std::cerr << "qor_render_icon: cannot read " << svg.getFullPathName() << "\n";
        return 1;
    }

    for (int i = 2; i < argc; i += 2)
    {
        const int size = juce::String (argv[i]).getIntValue();
        const auto target = cwd.getChildFile (argv[i + 1]);

        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }

        target.getParentDirectory().createDirectory();
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat png;

        const bool written = size > 0 && out.openedOk() && png.writeImageToStream (image, out);
        out.flush();

        if (! written || out.getStatus().failed())
        {
            std::cerr << "qor_render_icon: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
