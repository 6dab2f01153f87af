# Run after JUCE's LV2 helper has written the plug-in's turtle files
# (cmake -DBUNDLE=<path>/Veltrane.lv2 -P VeltraneLv2Turtle.cmake). It makes them say what the plug-in
# does, in terms the LV2 schemas accept (lv2_validate checks them in the test suite):
#  - dsp.ttl: the options and bounded-block-length features become optional, which the plug-in's own
#    entry point makes true (src/formats/VeltraneLv2EntryPoint.cpp), so lilv's simple hosts load it;
#    the plug-in is a dynamics plug-in (and, as the doap properties on it require, a doap:Project);
#    every parameter gets its identifier as lv2:symbol, which hosts show and take on their command
#    lines (jalv -c lookahead=10) instead of a name made from the URI; switches and choices are typed
#    atom:Bool and atom:Int instead of being marked with lv2:portProperty (see below);
#  - ui.ttl: ui:noUserResize is no extension data and opts:interface no feature.
# The parameters' units and the presets come from the plug-in itself: its entry point adds the units to
# dsp.ttl, and puts "Default" and the built-in presets into manifest.ttl instead of JUCE's one unnamed
# program preset, when JUCE's helper has it write the files (src/formats/VeltraneLv2EntryPoint.cpp,
# recallTurtle).
# Any file that does not look as expected fails the build rather than pass unchanged.
if(NOT DEFINED BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "VeltraneLv2Turtle: no bundle at '${BUNDLE}'")
endif()

function(replace_once file from to)
    file(READ "${BUNDLE}/${file}" content)
    string(FIND "${content}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "VeltraneLv2Turtle: ${file} lacks the expected text:\n${from}")
    endif()
    string(REPLACE "${from}" "${to}" content "${content}")
    file(WRITE "${BUNDLE}/${file}" "${content}")
endfunction()

replace_once(dsp.ttl
    "\tlv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n"
    "\tlv2:requiredFeature\n\t\turid:map ;\n\tlv2:optionalFeature\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;\n")
replace_once(dsp.ttl "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:DynamicsPlugin , doap:Project ;\n")
# Switches and choices: JUCE marks them with lv2:portProperty, which the schema allows on ports only;
# their value type says the same in schema terms (atom:Bool for a switch, atom:Int for a choice), and
# hosts read it (JUCE's hosting treats atom:Bool as a toggle and atom:Int as stepped).
file(READ "${BUNDLE}/dsp.ttl" content)
set(limits "(\tlv2:default [^\n]*\n\tlv2:minimum [^\n]*\n\tlv2:maximum [^\n]*\n)")
string(REGEX MATCHALL "atom:Float ;\n${limits}\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" switches "${content}")
string(REGEX MATCHALL "atom:Float ;\n${limits}\tlv2:portProperty lv2:enumeration ;\n" choices "${content}")
if(NOT switches OR NOT choices)
    message(FATAL_ERROR "VeltraneLv2Turtle: dsp.ttl does not mark switches and choices as expected")
endif()
string(REGEX REPLACE "atom:Float ;\n${limits}\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n"
    "atom:Bool ;\n\\1" content "${content}")
string(REGEX REPLACE "atom:Float ;\n${limits}\tlv2:portProperty lv2:enumeration ;\n"
    "atom:Int ;\n\\1" content "${content}")
file(WRITE "${BUNDLE}/dsp.ttl" "${content}")

file(READ "${BUNDLE}/dsp.ttl" content)
string(REGEX MATCHALL "plug:[A-Za-z_][A-Za-z0-9_]*\n\ta lv2:Parameter ;\n" parameters "${content}")
list(LENGTH parameters count)
if(count EQUAL 0)
    message(FATAL_ERROR "VeltraneLv2Turtle: dsp.ttl declares no parameters")
endif()
string(REGEX REPLACE "plug:([A-Za-z_][A-Za-z0-9_]*)\n\ta lv2:Parameter ;\n"
    "plug:\\1\n\ta lv2:Parameter ;\n\tlv2:symbol \"\\1\" ;\n" content "${content}")
file(WRITE "${BUNDLE}/dsp.ttl" "${content}")

replace_once(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n" "\t\topts:interface ,\n\t\tui:resize ;\n")
replace_once(ui.ttl "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n")
