# JUCE configuration shared by every JUCE compile of the project (plug-in and host side), so that
# headers see the same switches as the compiled modules.
add_library(tindrel_juce_options INTERFACE)
target_compile_definitions(tindrel_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCER_ENABLE_GPL_MODE=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
# g++ 12 reports hundreds of false dangling-pointer warnings from juce_ListenerList.h.
target_compile_options(tindrel_juce_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
