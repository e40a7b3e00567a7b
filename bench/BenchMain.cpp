#include <juce_core/juce_core.h>

#include <cstdio>

int main (int argc, char** argv)
{
    juce::ignoreUnused (argv);
    if (argc < 2)
    {
        std::printf ("usage: qor_bench <command> [options]\n");
        return 2;
    }
    std::printf ("unknown command\n");
    return 2;
}
