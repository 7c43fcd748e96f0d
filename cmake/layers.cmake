# The layers of the system, each its own target. A target sees the headers of
# its own layer and of the layers it may call, and no others: its include
# root holds links to just those folders, so an include that runs back up
# (reply including request, say) fails to build. A layer may be a folder
# within a folder (host/commit): its root then holds a real host/ directory
# with links to just the host layers it sees.
#
#   plug-in:  plugin > request > reply > core > platform > base
#   host:     host/commands > host/bridge > host/commit > host/outbound
#             > host/area > host/config > host/common > base
function(wexpost_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "SEES")
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  foreach(folder IN LISTS layer_SEES)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    # A build tree made when the folder above was one layer holds a link
    # there (host -> src/host): the link goes, never what it points to.
    if(IS_SYMLINK ${parent})
      file(REMOVE ${parent})
    endif()
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# The host program's layers, top to bottom, and what a target of one of them
# sees: that layer, those below it, and base.
set(WEXPOST_HOST_LAYERS commands bridge commit outbound area config common)
function(wexpost_host_layer target layer)
  list(FIND WEXPOST_HOST_LAYERS ${layer} index)
  if(index LESS 0)
    message(FATAL_ERROR "${layer} is no layer of the host program")
  endif()
  list(SUBLIST WEXPOST_HOST_LAYERS ${index} -1 below)
  list(TRANSFORM below PREPEND host/)
  wexpost_layer(${target} SEES ${below} base ${ARGN})
endfunction()
