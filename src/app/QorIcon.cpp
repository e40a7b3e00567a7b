/*
 * Renders the embedded SVG mark, centred and fitted, into a cleared transparent square image; if
 * the SVG fails to parse, that blank image is returned.
 */
#include "app/QorIcon.h"

#include <QorResources.h>

juce::Image createQorIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);

    if (auto drawable = juce::Drawable::createFromImageData (QorResources::qor_svg, (size_t) QorResources::qor_svgSize))
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }

    return image;
}
