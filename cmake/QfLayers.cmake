# The program's layers, lowest first. Each layer may include and link the
# layers listed as its own below it, and what those reach in turn; nothing
# reaches up. The build makes one library per user-interface folder from this
# table, and the layer test (QfLayerCheck.cmake) reads every include of src/
# against it.
#
#   common, sealcask     the sealing library (no Qt)
#   core                 the rules without widgets
#   kit                  src/app: the shared units (texts, log, prompts, toast,
#                        palette, page and host interfaces)
#   components           import readers, cards
#   generators           generator rules and dialogs
#   vault                the open vault, its operations and dialogs
#   analysis             password analysis, audits, reports, breach checks
#   widgets              dashboard cards
#   pages                the pages
#   wizards              the first-launch wizard
#   shell                src/app/shell: the main window and what only it uses
#   program              main.cpp, and allocator.cpp (the allocator's settings)
set(QF_LAYERS common sealcask core kit components generators vault analysis widgets pages wizards shell program)

set(QF_LAYER_common_USES "")
set(QF_LAYER_sealcask_USES common)
set(QF_LAYER_core_USES common sealcask)
set(QF_LAYER_kit_USES core)
set(QF_LAYER_components_USES kit)
set(QF_LAYER_generators_USES kit)
set(QF_LAYER_vault_USES kit components)
set(QF_LAYER_analysis_USES kit vault)
set(QF_LAYER_widgets_USES kit vault analysis)
set(QF_LAYER_pages_USES kit components generators vault analysis widgets)
set(QF_LAYER_wizards_USES kit)
set(QF_LAYER_shell_USES kit pages wizards)
set(QF_LAYER_program_USES shell)

# Source folder of each layer below src/ (the shell's folder lies inside the
# kit's; a folder holds the files directly in it, not its subfolders).
set(QF_LAYER_common_DIR common)
set(QF_LAYER_sealcask_DIR sealcask)
set(QF_LAYER_core_DIR core)
set(QF_LAYER_kit_DIR app)
set(QF_LAYER_components_DIR components)
set(QF_LAYER_generators_DIR generators)
set(QF_LAYER_vault_DIR vault)
set(QF_LAYER_analysis_DIR analysis)
set(QF_LAYER_widgets_DIR widgets)
set(QF_LAYER_pages_DIR pages)
set(QF_LAYER_wizards_DIR wizards)
set(QF_LAYER_shell_DIR app/shell)
set(QF_LAYER_program_DIR "")

# Layer of a file given by its path below src/ ("pages/page_vault.h").
function(qf_layer_of_file out path)
  set(layer "")
  if(path STREQUAL "main.cpp" OR path STREQUAL "allocator.cpp")
    set(layer program)
  else()
    string(REGEX MATCH "^(.+)/([^/]+)$" matched "${path}")
    if(matched)
      set(dir ${CMAKE_MATCH_1})
      foreach(candidate IN LISTS QF_LAYERS)
        if(QF_LAYER_${candidate}_DIR STREQUAL dir)
          set(layer ${candidate})
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Every layer `layer` may reach: its own and, in turn, theirs.
function(qf_layer_reach out layer)
  set(reach "")
  set(todo ${QF_LAYER_${layer}_USES})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${QF_LAYER_${next}_USES})
    endif()
  endwhile()
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()
