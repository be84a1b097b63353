# A second JUCE compile with plug-in hosting switched on, shared by the host tests and the host
# tools (render tool). It loads the built VST3 bundle and VST2 library the way a DAW does.
add_library(tindrel_host_juce STATIC)
target_link_libraries(tindrel_host_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        tindrel_juce_options
        PkgConfig::TINDREL_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
target_compile_definitions(tindrel_host_juce PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STANDALONE_APPLICATION=1)
target_include_directories(tindrel_host_juce PUBLIC "${TINDREL_VST2_SHIM}")
target_include_directories(tindrel_host_juce INTERFACE
    $<TARGET_PROPERTY:tindrel_host_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tindrel_host_juce INTERFACE
    $<TARGET_PROPERTY:tindrel_host_juce,COMPILE_DEFINITIONS>)
target_compile_options(tindrel_host_juce PRIVATE -Wno-deprecated-declarations -Wno-cpp -Wno-pedantic)
set_target_properties(tindrel_host_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
