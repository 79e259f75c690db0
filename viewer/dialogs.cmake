# The main frame's small dialogs and the scene export, joined to the viewer's
# libraries: the pure parts to the logic, the window bases to the forms.
target_sources(vl_viewer_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EyeHeightStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmbreeCommandFile.cpp
)
target_sources(vl_viewer_forms PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/forms/_PreferencesDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/_BackgroundSettingsDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/_EyeHeightPopUp.cpp
)
target_sources(vl_viewer PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreferencesDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BackgroundSettingsDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EyeHeightPopUp.cpp
)
