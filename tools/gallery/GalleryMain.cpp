/*
 * Starts the toolkit gallery in one of three modes: --fx-panels writes the effect panel pictures,
 * --snapshot writes one picture of the gallery view in a fixed state, and otherwise the gallery
 * opens in a window until it is closed. --scale is checked before any mode is chosen. --fx-panels
 * wins over --snapshot when both are given.
 */
#include <iostream>

#include "EffectPanelShots.h"
#include "GalleryView.h"

namespace
{
class GalleryWindow : public juce::DocumentWindow
{
public:
    explicit GalleryWindow (GalleryProcessor& p)
        : juce::DocumentWindow ("Tindrel toolkit gallery", juce::Colours::black, allButtons)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new GalleryView (p), false);
        getContentComponent()->setSize (1080, 480);
        setResizable (false, false);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    // Stopping the dispatch loop returns control to main, which then returns 0.
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

int writeSnapshot (const juce::File& file, bool openList, float scale)
{
    GalleryProcessor processor;
    GalleryView view (processor);
    view.setSize (1080, 480);
    view.showSampleState (openList);

    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, scale);
    // FileOutputStream writes at the end of an existing file, so the old picture is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // The zoom of the pictures: twice the logical size unless asked, as the art is made.
    const int scaleAt = args.indexOf ("--scale");
    // A --scale with nothing after it keeps 2. A value that is not a number reads as 0 and is
    // refused below, so "--scale abc" exits with 2.
    const float scale = scaleAt >= 0 && scaleAt + 1 < args.size() ? args[scaleAt + 1].getFloatValue() : 2.0f;
    if (scale < 0.25f || scale > 4.0f)
    {
        std::cerr << "--scale takes a zoom from 0.25 to 4\n";
        return 2;
    }

    const int panelsAt = args.indexOf ("--fx-panels");
    if (panelsAt >= 0)
    {
        // Two values must follow the flag: with args "--fx-panels out", index 0 plus 2 reaches the
        // size 2 and the usage is printed. Any failed picture becomes exit code 1.
        if (panelsAt + 2 >= args.size())
        {
            std::cerr << "usage: tindrel_gallery --fx-panels folder Assets.vqa [--scale zoom]\n";
            return 2;
        }
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return writeEffectPanelShots (cwd.getChildFile (args[panelsAt + 1]), cwd.getChildFile (args[panelsAt + 2]), scale) == 0 ? 0 : 1;
    }

    const int snapshotAt = args.indexOf ("--snapshot");
    if (snapshotAt >= 0)
    {
        if (snapshotAt + 1 >= args.size())
        {
            std::cerr << "usage: tindrel_gallery [--snapshot file.png [--open-list]] [--scale zoom]\n";
            return 2;
        }
        // --open-list counts wherever it appears in the arguments.
        return writeSnapshot (juce::File::getCurrentWorkingDirectory().getChildFile (args[snapshotAt + 1]),
                              args.contains ("--open-list"), scale);
    }

    GalleryProcessor processor;
    GalleryWindow window (processor);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
