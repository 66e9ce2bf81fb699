# Corrects the Turtle files that JUCE's LV2 build step writes into the bundle (-DBUNDLE=...), so
# that they state only what the LV2 vocabularies allow and hosts that check them accept them.
# Each correction must find the text it replaces: a JUCE that writes something else stops the build.
function(kelto_replace file from to)
    file(READ "${BUNDLE}/${file}" text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file}: cannot find the text to correct: ${from}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

set(tab "\t")

# The property that the presets' states use has no definition.
kelto_replace(manifest.ttl
    "@prefix xsd:"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n@prefix xsd:")
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX MATCH "<([^>]+):Program>" program "${manifest}")
if(NOT program)
    message(FATAL_ERROR "manifest.ttl: no preset state")
endif()
file(APPEND "${BUNDLE}/manifest.ttl"
    "\n${program}\n${tab}a rdf:Property ;\n${tab}rdfs:label \"Program\" ;\n${tab}rdfs:range xsd:int .\n")

# An empty website or e-mail address must not become a link to the file itself.
kelto_replace(dsp.ttl "${tab}${tab}foaf:homepage <> ;\n" "")
kelto_replace(dsp.ttl "${tab}${tab}foaf:mbox <> ;\n" "")

# The maintainer and release belong to a doap:Project: the plug-in's project, which hosts read
# them from (typing the plug-in itself as a project would make that its class).
file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX MATCH "${tab}doap:maintainer \\[[^]]*\\] ;\n${tab}doap:release \\[[^]]*\\] ;\n" project "${dsp}")
if(NOT project)
    message(FATAL_ERROR "dsp.ttl: no maintainer and release")
endif()
string(REPLACE "${project}" "${tab}lv2:project plug:project ;\n" dsp "${dsp}")
string(REGEX REPLACE " ;\n$" " .\n" project "${project}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}\nplug:project\n${tab}a doap:Project ;\n${project}")

# Port properties belong on ports, not on parameters.
kelto_replace(dsp.ttl "${tab}lv2:portProperty lv2:enumeration , lv2:toggled ;\n" "")

# "No user resize" is a feature, not extension data; the options interface is extension data,
# not a feature.
kelto_replace(ui.ttl
    "${tab}${tab}opts:interface ,\n${tab}${tab}ui:noUserResize ,\n${tab}${tab}ui:resize ;"
    "${tab}${tab}opts:interface ,\n${tab}${tab}ui:resize ;")
kelto_replace(ui.ttl
    "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:interface ,\n${tab}${tab}opts:options ;"
    "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:options ;")
