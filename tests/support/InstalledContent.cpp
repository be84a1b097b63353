#include "support/InstalledContent.h"

#include "processor/PathProvider.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <optional>

namespace tindrel::test
{
namespace
{
juce::File productFolder() { return PathProvider::getMakerFolder().getChildFile ("Tindrel"); }

const juce::StringArray& contentFolders()
{
    static const juce::StringArray folders { factory::slotFolderName, factory::presetFolderName };
    return folders;
}

// Writes the content into a data root that holds nothing else (the writer's processors must find
// no default preset), at the data root's own path, so that what it writes is what an
// installation there holds; then keeps it aside. The test's own data root is moved out of the
// way meanwhile and put back after.
juce::Result buildKeptContent()
{
    const auto data = TempDataRoot::root().getChildFile ("data");
    const auto aside = TempDataRoot::root().getChildFile ("data-aside");
    const auto store = TempDataRoot::kept().getChildFile ("factory");
    store.deleteRecursively();
    if (! data.moveFileTo (aside) || ! data.createDirectory() || ! store.createDirectory())
        return juce::Result::fail ("cannot set the data root aside");

    const auto scratch = TempDataRoot::root().getChildFile ("factory-waves");
    auto result = factory::writeFactoryContent (productFolder(), scratch);
    scratch.deleteRecursively();
    for (const auto& folder : contentFolders())
        if (result.wasOk() && ! productFolder().getChildFile (folder).moveFileTo (store.getChildFile (folder)))
            result = juce::Result::fail ("cannot keep " + folder);

    if (! data.deleteRecursively() || ! aside.moveFileTo (data))
        return juce::Result::fail ("cannot put the data root back");
    return result;
}
}

juce::Result installFactoryContent()
{
    static std::optional<juce::Result> built;
    if (! built.has_value())
        built = buildKeptContent();
    if (built->failed())
        return *built;

    const auto store = TempDataRoot::kept().getChildFile ("factory");
    for (const auto& folder : contentFolders())
    {
        const auto target = productFolder().getChildFile (folder);
        if (! target.deleteRecursively() || ! store.getChildFile (folder).copyDirectoryTo (target))
            return juce::Result::fail ("cannot install " + target.getFullPathName());
    }
    return *built;
}
}
