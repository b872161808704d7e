#include "OrvantaWinApp/scenarios/UITestScenarios.h"

#include <system_error>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompWindow.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutWindow.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/GateEditScenarios.h"
#include "OrvantaWinApp/scenarios/ClipboardScenarios.h"
#include "OrvantaWinApp/scenarios/CompGridScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutEditScenarios.h"
#include "OrvantaWinApp/scenarios/PaintPerfScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutAnnotDragPerfScenario.h"
#include "OrvantaWinApp/scenarios/EmfImportScenarios.h"
#include "OrvantaWinApp/scenarios/ExportScenarios.h"
#include "OrvantaWinApp/scenarios/ImportRegressionScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/RealWorkspaceScenarios.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/scenarios/TextEditScenarios.h"
#include "OrvantaWinApp/scenarios/PlotPanelScenarios.h"
#include "OrvantaWinApp/scenarios/ObjectMenuScenarios.h"
#include "OrvantaWinApp/scenarios/ColorPickerScenarios.h"
#include "OrvantaWinApp/scenarios/GradientScenarios.h"
#include "OrvantaWinApp/scenarios/PlotSettingsScenarios.h"
#include "OrvantaWinApp/scenarios/LabelMoveScenarios.h"
#include "OrvantaWinApp/scenarios/FieldControlScenarios.h"
#include "OrvantaWinApp/scenarios/UngroupPlotScenarios.h"
#include "OrvantaWinApp/scenarios/ShellScenarios.h"
#include "OrvantaWinApp/scenarios/ShellDefaultsScenarios.h"
#include "OrvantaWinApp/scenarios/ImageObjectScenarios.h"
#include "OrvantaWinApp/scenarios/SelectionFinderScenarios.h"
#include "OrvantaWinApp/scenarios/ToolbarPresetScenarios.h"
#include "OrvantaWinApp/scenarios/ForeignImportScenarios.h"
#include "OrvantaWinApp/scenarios/PdfImportOcrScenario.h"
#include "OrvantaWinApp/scenarios/RepairMenuScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutWindowScenarios.h"
#include "OrvantaWinApp/scenarios/HitEquivalenceScenarios.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/WindowSets.h"

namespace fs = std::filesystem;

const std::vector<ScenarioEntryWin>& scenarioDispatchTableWin() {
    static const std::vector<ScenarioEntryWin> table = {
        {"ridu_wsp_fields_roundtrip", scenarioRiduWspFieldsRoundtripWin},
        {"orv_extension_roundtrip", scenarioOrvExtensionRoundtripWin},
        {"open_ridu_after_dirty", scenarioOpenRiduAfterDirtyWin},
        {"emf_text_align", scenarioEmfTextAlignWin},
        {"emf_stock_font", scenarioEmfStockFontWin},
        {"emf_pen_dash", scenarioEmfPenDashWin},
        {"emf_src_crop", scenarioEmfSrcCropWin},
        {"emf_dib_formats", scenarioEmfDibFormatsWin},
        {"emf_from_file", scenarioEmfFromFileWin},
        {"emfplus_gradient_regression", scenarioEmfplusGradientRegressionWin},
        {"pdf_jpeg_image_regression", scenarioPdfJpegImageRegressionWin},
        {"pdf_diagonal_arrow_regression", scenarioPdfDiagonalArrowRegressionWin},
        {"ai_import_regression", scenarioAiImportRegressionWin},
        {"ai_holes_regression", scenarioAiHolesRegressionWin},
        {"color_picker_pptx_gradient_reopen", scenarioColorPickerPptxGradientReopenWin},
        {"freehand_gate", scenarioFreehandGateWin},
        {"gate_rect", scenarioGateRectWin},
        {"text_create", scenarioTextCreateWin},
        {"zoom_during_edit", scenarioZoomDuringEditWin},
        {"rotated_text_edit", scenarioRotatedTextEditWin},
        {"text_edit_visual", scenarioTextEditVisualWin},
        {"text_paste_caret_size_mixed_color", scenarioTextPasteCaretSizeMixedColorWin},
        {"text_unicode_line_separators", scenarioTextUnicodeLineSeparatorsWin},
        {"font_size_check", scenarioFontSizeCheckWin},
        {"text_mouse_select", scenarioTextMouseSelectWin},
        {"paste_from_system", scenarioPasteFromSystemWin},
        {"clipboard_copy_formats", scenarioClipboardCopyFormatsWin},
        {"mac_png_image_decode", scenarioMacPngImageDecodeWin},
        {"emf_roundtrip", scenarioEmfRoundtripWin},
        {"emf_fillstroke_merge", scenarioEmfFillstrokeMergeWin},
        {"clipboard_named_format_priority", scenarioClipboardNamedFormatPriorityWin},
        {"clipboard_emf_over_raster_priority", scenarioClipboardEmfOverRasterPriorityWin},
        {"clipboard_svg_over_image_priority", scenarioClipboardSvgOverImagePriorityWin},
        {"dump_current_clipboard_emf", scenarioDumpCurrentClipboardEmfWin},
        {"ime_composition", scenarioImeCompositionWin},
        {"text_cursor_ibeam", scenarioTextCursorIbeamWin},
        {"text_click_edit_and_margin", scenarioTextClickEditAndMarginWin},
        {"text_focus_keeps_selection", scenarioTextFocusKeepsSelectionWin},
        {"text_rich_format", scenarioTextRichFormatWin},
        {"text_style_button_highlight", scenarioTextStyleButtonHighlightWin},
        {"ellipse_stroke_seamless_handle_center", scenarioEllipseStrokeSeamlessHandleCenterWin},
        {"stroke_width_px", scenarioStrokeWidthPxWin},
        {"text_gloss_halo", scenarioTextGlossHaloWin},
        {"shapes", scenarioShapesWin},
        {"line_free_angle", scenarioLineFreeAngleWin},
        {"line_endpoint_edit", scenarioLineEndpointEditWin},
        {"guides", scenarioGuidesWin},
        {"contenttop_sweep", scenarioContentTopSweepWin},
        {"layout_tabs", scenarioLayoutTabsWin},
        {"capture_lost_clears_drag", scenarioCaptureLostClearsDragWin},
        {"layout_tab_reorder", scenarioLayoutTabReorderWin},
        {"layout_tab_reorder_real_ridu", scenarioLayoutTabReorderRealRiduWin},
        {"bezier_preview", scenarioBezierPreviewWin},
        {"frame_pad", scenarioFramePadWin},
        {"group_button_dim", scenarioGroupButtonDimWin},
        {"group_resize", scenarioGroupResizeWin},
        {"image_dpi_lock", scenarioImageDpiLockWin},
        {"image_dpi_field", scenarioImageDpiFieldWin},
        {"svg_import", scenarioSvgImportWin},
        {"image_import", scenarioImageImportWin},
        {"crop", scenarioCropWin},
        {"repair_menu", scenarioRepairMenuWin},
        {"bare_ridu_arg", scenarioBareRiduArgWin},
        {"last_open_folder", scenarioLastOpenFolderWin},
        {"selection_pdf_export", scenarioSelectionPdfExportWin},
        {"object_finder", scenarioObjectFinderWin},
        {"line_dash", scenarioLineDashWin},
        {"preset_menu_dispatch", scenarioPresetMenuDispatchWin},
        {"preview_popup", scenarioPreviewPopupWin},
        {"retype_line_arrow", scenarioRetypeLineArrowWin},
        {"recent_files", scenarioRecentFilesWin},
        {"plot_format_copy_paste", scenarioPlotFormatCopyPasteWin},
        {"ocr_selected_image", scenarioOcrSelectedImageWin},
        {"pdf_import_ocr", scenarioPdfImportOcrWin},
        {"pptx_import", scenarioPptxImportWin},
        {"multi_doc_state_coverage", scenarioMultiDocStateCoverageWin},
        {"multi_doc_independent", scenarioMultiDocIndependentWin},
        {"multi_doc_close_one", scenarioMultiDocCloseOneWin},
        {"rotate_shapes", scenarioRotateShapesWin},
        {"rotate_group", scenarioRotateGroupWin},
        {"rotate_group_second", scenarioRotateGroupSecondWin},
        {"rotate_ungrouped_multi", scenarioRotateUngroupedMultiWin},
        {"resize_rotated_anchor_fixed", scenarioResizeRotatedAnchorFixedWin},
        {"line_endpoint_rotated_anchor_fixed", scenarioLineEndpointRotatedAnchorFixedWin},
        {"rotate", scenarioRotateWin},
        {"rotate_live_feedback", scenarioRotateLiveFeedbackWin},
        {"rotate_handle_visibility", scenarioRotateHandleVisibilityWin},
        {"text_rothandle_after_commit", scenarioTextRothandleAfterCommitWin},
        {"text_rothandle_rotation_invariant", scenarioTextRothandleRotationInvariantWin},
        {"zoom_handle_size", scenarioZoomHandleSizeWin},
        {"text_width", scenarioTextWidthWin},
        {"kbd_shortcuts", scenarioKbdShortcutsWin},
        {"comp_drag", scenarioCompDragWin},
        {"groupbar_allsamples_label", scenarioGroupbarAllsamplesLabelWin},
        {"comp_filter_toggle", scenarioCompFilterToggleWin},
        {"comp_redscale_defer", scenarioCompRedscaleDeferWin},
        {"comp_file_pop_selector", scenarioCompFilePopSelectorWin},
        {"stats_switch", scenarioStatsSwitchWin},
        {"axis_label", scenarioAxisLabelWin},
        {"ungroup_plot", scenarioUngroupPlotWin},
        {"hist_ungroup_vectorize", scenarioHistUngroupVectorizeWin},
        {"zoom_pan", scenarioZoomPanWin},
        {"ruler_pan_regression", scenarioRulerPanRegressionWin},
        {"layout_space_pan", scenarioLayoutSpacePanWin},
        {"marquee_ctrl_additive", scenarioMarqueeCtrlAdditiveWin},
        {"group_frame_border_click", scenarioGroupFrameBorderClickWin},
        {"item_click_rawrect_vs_framepad", scenarioItemClickRawrectVsFramepadWin},
        {"plot_label_click_clears_object_selection", scenarioPlotLabelClickClearsObjectSelectionWin},
        {"plot2_series_file_refresh", scenarioPlot2SeriesFileRefreshWin},
        {"plot_label_shift_click_adds_tile_to_selection", scenarioPlotLabelShiftClickAddsTileToSelectionWin},
        {"graphpanel_hist_ycount_label", scenarioGraphpanelHistYcountLabelWin},
        {"workspace_plot_ctx_menu", scenarioWorkspacePlotCtxMenuWin},
        {"graph_panel_click_to_front", scenarioGraphPanelClickToFrontWin},
        {"groupbar_pill_reorder", scenarioGroupbarPillReorderWin},
        {"object_ctx_menu", scenarioObjectCtxMenuWin},
        {"object_ctx_menu_entries", scenarioObjectCtxMenuEntriesWin},
        {"adjust_panel_live", scenarioAdjustPanelLiveWin},
        {"parse_color_css_compat", scenarioParseColorCssCompatWin},
        {"color_picker_live", scenarioColorPickerLiveWin},
        {"color_picker_gradient_reopen", scenarioColorPickerGradientReopenWin},
        {"color_picker_gradient_recents", scenarioColorPickerGradientRecentsWin},
        {"gradient_stop_drag", scenarioGradientStopDragWin},
        {"color_picker_outside_click", scenarioColorPickerOutsideClickWin},
        {"color_picker_ws", scenarioColorPickerWsWin},
        {"png_export", scenarioPngExportWin},
        {"copy_selection_clipboard", scenarioCopySelectionClipboardWin},
        {"plot_settings", scenarioPlotSettingsWin},
        {"plot_settings_density_contour", scenarioPlotSettingsDensityContourWin},
        {"plot_settings_ghost_file_repro", scenarioPlotSettingsGhostFileReproWin},
        {"ghost_item_right_click_repro", scenarioGhostItemRightClickReproWin},
        {"plot_settings_stale_fileid_repro", scenarioPlotSettingsStaleFileidReproWin},
        {"loadworkspace_clears_stale_undo_ledger", scenarioLoadworkspaceClearsStaleUndoLedgerWin},
        {"plot_settings_dropdown_fields", scenarioPlotSettingsDropdownFieldsWin},
        {"toolbar_icon_check", scenarioToolbarIconCheckWin},
        {"exe_icon_check", scenarioExeIconCheckWin},
        {"undo_workspace", scenarioUndoWorkspaceWin},
        {"sample_delete", scenarioSampleDeleteWin},
        {"gate_unique", scenarioGateUniqueWin},
        {"gate_unique_fallback", scenarioGateUniqueFallbackWin},
        {"gate_id_repair", scenarioGateIdRepairWin},
        {"panel_nav", scenarioPanelNavWin},
        {"panel_axis_resolve", scenarioPanelAxisResolveWin},
        {"gate_name_dialog_size", scenarioGateNameDialogSizeWin},
        {"groupbar_scrollbar_drag", scenarioGroupbarScrollbarDragWin},
        {"layout_label_move", scenarioLayoutLabelMoveWin},
        {"layout_stat_label_move", scenarioLayoutStatLabelMoveWin},
        {"field_click_focus", scenarioFieldClickFocusWin},
        {"field_value_live_display", scenarioFieldValueLiveDisplayWin},
        {"layout_drag_perf", scenarioLayoutDragPerfWin},
        {"layout_annot_drag_perf", scenarioLayoutAnnotDragPerfWin},
        {"layout_drag_async_repro", scenarioLayoutDragAsyncReproWin},
        {"groupbar_scroll_perf", scenarioGroupbarScrollPerfWin},
        {"divider_drag_perf", scenarioDividerDragPerfWin},
        {"tree_scroll", scenarioTreeScrollWin},
        {"layout_drag_real_ridu_repro", scenarioLayoutDragRealRiduReproWin},
        {"axis_menu", scenarioAxisMenuWin},
        {"relink_cancel_resets", scenarioRelinkCancelResetsWin},
        {"axis_gear_scale_parity", scenarioAxisGearScaleParityWin},
        {"axis_gear_panel_position", scenarioAxisGearPanelPositionWin},
        {"async_publish_real_path", scenarioAsyncPublishRealPathWin},
        {"ridu_patch_folders_and_resave", scenarioRiduPatchFoldersAndResaveWin},
        {"ridu_load_real_async", scenarioRiduLoadRealAsyncWin},
        {"ridu_dump_layout_by_name", scenarioRiduDumpLayoutByNameWin},
        {"hover_cursor_test", scenarioHoverCursorTestWin},
        {"save_dialog_defaults", scenarioSaveDialogDefaultsWin},
        {"batch_template_relative_position", scenarioBatchTemplateRelativePositionWin},
        {"batch_report_test", scenarioBatchReportTestWin},
        {"fcsfolder_multifolder_roundtrip", scenarioFcsfolderMultifolderRoundtripWin},
        {"chrome_rebuild_perf", scenarioChromeRebuildPerfWin},
        {"click_select_perf", scenarioClickSelectPerfWin},
        {"block_arrow", scenarioBlockArrowWin},
        {"context_menu_vertex_edit_offset31", scenarioContextMenuVertexEditOffset31Win},
        {"bent_arrow", scenarioBentArrowWin},
        {"shape_dropdown", scenarioShapeDropdownWin},
        {"comp_preset_list", scenarioCompPresetListWin},
        {"comp_savepref_unedited_file", scenarioCompSaveprefUneditedFileWin},
        {"comp_reset_to_orig", scenarioCompResetToOrigWin},
        {"comp_export_fingerprint", scenarioCompExportFingerprintWin},
        {"fmt8_selection_reset_on_load", scenarioFmt8SelectionResetOnLoadWin},
        {"hit_index_equivalence", scenarioHitIndexEquivalenceWin},
        {"label_hit_prefilter_perf", scenarioLabelHitPrefilterPerfWin},
        {"label_hit_equivalence", scenarioLabelHitEquivalenceWin},
        {"panel_chrome_rebuild_perf", scenarioPanelChromeRebuildPerfWin},
        {"group_select_perf", scenarioGroupSelectPerfWin},
        {"hover_cursor_perf", scenarioHoverCursorPerfWin},
        {"layout_paint_perf_114", scenarioLayoutPaintPerf114Win},
        {"msaa_present_perf_500", scenarioMsaaPresentPerf500Win},
        {"msaa_fillrate_perf", scenarioMsaaFillratePerfWin},
        {"startup_window_size_default", scenarioStartupWindowSizeDefaultWin},
        {"plot_settings_position_beside_plot", scenarioPlotSettingsPositionBesidePlotWin},
        {"plot_zorder_bring_to_front", scenarioPlotZorderBringToFrontWin},
        {"layout_switch_sel_overlay_clears", scenarioLayoutSwitchSelOverlayClearsWin},
        {"click_select_real_test11", scenarioClickSelectRealTest11Win},
        {"click_select_gatehit_cache_miss", scenarioClickSelectGatehitCacheMissWin},
        {"ellipse_gate_count", scenarioEllipseGateCountWin},
        {"gate_copy_to_sample", scenarioGateCopyToSampleWin},
        {"gate_copy_group_scope_hierarchy", scenarioGateCopyGroupScopeHierarchyWin},
        {"move_gate_in_tree", scenarioMoveGateInTreeWin},
        {"tree_file_drag_no_gate_leak", scenarioTreeFileDragNoGateLeakWin},
        {"ws_menu_ui", scenarioWsMenuUiWin},
        {"window_tree", scenarioWindowTreeWin},
        {"toolbar_layout", scenarioToolbarLayoutWin},
        {"toolbar_click_dispatch", scenarioToolbarClickDispatchWin},
        {"graph_panel_dropdown", scenarioGraphPanelDropdownWin},
        {"panel_grip", scenarioPanelGripWin},
        {"panel_grip_drag", scenarioPanelGripDragWin},
        {"tree_drag_to_layout", scenarioTreeDragToLayoutWin},
        {"tree_drag_multiselect_to_layout", scenarioTreeDragMultiselectToLayoutWin},
        {"tree_click_select_dblclick_open", scenarioTreeClickSelectDblclickOpenWin},
        {"tree_delete_key_semantics", scenarioTreeDeleteKeySemanticsWin},
        {"commit_gate_edit_fork", scenarioCommitGateEditForkWin},
        {"graph_panel_child_gate_axis_order", scenarioGraphPanelChildGateAxisOrderWin},
        {"gate_edit_focus_kept", scenarioGateEditFocusKeptWin},
        {"gate_edit", scenarioGateEditWin},
        {"gate_rotate_ellipse", scenarioGateRotateEllipseWin},
        {"gate_ellipse_axis_unbound_resize", scenarioGateEllipseAxisUnboundResizeWin},
        {"gate_labels", scenarioGateLabelsWin},
        {"gate_label_reposition_live", scenarioGateLabelRepositionLiveWin},
        {"layout_gatestyle_ctrlclick", scenarioLayoutGatestyleCtrlclickWin},
        {"layout_gatestyle_multigate", scenarioLayoutGatestyleMultigateWin},
        {"group_dragdrop", scenarioGroupDragdropWin},
        {"group_dragdrop_multiselect", scenarioGroupDragdropMultiselectWin},
        {"gate_drag_child_to_group", scenarioGateDragChildToGroupWin},
        {"gate_swatch_click_color", scenarioGateSwatchClickColorWin},
        {"gate_delete_key_target", scenarioGateDeleteKeyTargetWin},
        {"addfcs_group_template", scenarioAddfcsGroupTemplateWin},
        {"addfcs_allsamples_template", scenarioAddfcsAllsamplesTemplateWin},
        {"ridu_relink_scan", scenarioRiduRelinkScanWin},
        {"gatetree_sort_and_menu", scenarioGatetreeSortAndMenuWin},
        {"pptx_export", scenarioPptxExportWin},
        {"pptx_export_options", scenarioPptxExportOptionsWin},
        {"pptx_export_arrowheads", scenarioPptxExportArrowheadsWin},
        {"pptx_export_gloss", scenarioPptxExportGlossWin},
        {"pptx_export_cjk", scenarioPptxExportCjkWin},
        {"pptx_export_group", scenarioPptxExportGroupWin},
        {"pptx_export_image", scenarioPptxExportImageWin},
        {"pdf_export", scenarioPdfExportWin},
        {"underline_styles", scenarioUnderlineStylesWin},
        {"pdf_export_image", scenarioPdfExportImageWin},
        {"gradient_pdf_export", scenarioGradientPdfExportWin},
        {"batch_export_dialog", scenarioBatchExportDialogWin},
        {"print_export", scenarioPrintExportWin},
        {"layout_print_buttons", scenarioLayoutPrintButtonsWin},
        {"move_dist_hud", scenarioMoveDistHudWin},
        {"live_size_fields_drag", scenarioLiveSizeFieldsDragWin},
        {"svg_copy", scenarioSvgCopyWin},
        {"line_spacing", scenarioLineSpacingWin},
        {"addfcs_no_autoplot", scenarioAddfcsNoAutoplotWin},
        {"node_edit_polygon", scenarioNodeEditPolygonWin},
        {"node_axis_lock", scenarioNodeAxisLockWin},
        {"node_edit_bezier", scenarioNodeEditBezierWin},
        {"node_menu_dispatch", scenarioNodeMenuDispatchWin},
        {"single_window_toggle", scenarioSingleWindowToggleWin},
        {"layout_zoom_desk_clip", scenarioLayoutZoomDeskClipWin},
        {"tooltip_layout", scenarioTooltipLayoutWin},
        {"menu_bar_dispatch", scenarioMenuBarDispatchWin},
        {"off_paper_visibility", scenarioOffPaperVisibilityWin},
        {"layout_tab_wrap", scenarioLayoutTabWrapWin},
        {"file_ext_hidden", scenarioFileExtHiddenWin},
        {"comp_filename_truncate", scenarioCompFilenameTruncateWin},
        {"fcs_folder_drop", scenarioFcsFolderDropWin},
        {"group_color_dot", scenarioGroupColorDotWin},
        {"flip_objects", scenarioFlipObjectsWin},
        {"line_rotation", scenarioLineRotationWin},
        {"hist_overlay_refresh_series", scenarioHistOverlayRefreshSeriesWin},
        {"layout_scrollbar", scenarioLayoutScrollbarWin},
        {"file_list_toggle", scenarioFileListToggleWin},
        {"batch_export_dialog_visual", scenarioBatchExportDialogVisualWin},
        {"about_dialog", scenarioAboutDialogWin},
    };
    return table;
}

namespace {

void registerScenarioWindowClassWin(const char16_t* name, WNDPROC proc, UINT style) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = gHInstance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassW(&wc);  // a name registered before keeps its class
}

void registerLayoutClassWin(const char16_t* name) { registerScenarioWindowClassWin(name, layoutProc, CS_DBLCLKS); }
void registerCompClassWin(const char16_t* name) { registerScenarioWindowClassWin(name, compProc, 0); }

std::pair<int64_t, int64_t> clientSizeOf(HWND hwnd, int64_t w0, int64_t h0) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int64_t w = rc.right - rc.left, h = rc.bottom - rc.top;
    return {w > 0 ? w : w0, h > 0 ? h : h0};
}

// The runner's window set for the current document, registered like any
// other so that window procedures find their document; false after the
// failure line.
bool createScenarioWindowSetWin() {
    registerLayoutClassWin(u"OrvantaUiTestLayout");
    registerCompClassWin(u"OrvantaUiTestComp");
    registerShellWindowClassesWin();

    const WorkspaceFrameWin ws = createWorkspaceFrameWin("UiTestWS", 1400, 900);
    if (!ws.frame) {
        printScenarioLineWin("UITEST: workspace window tree creation failed");
        return false;
    }
    gWsFrameHwnd = ws.frame;
    gWsToolbarHwnd = ws.toolbar;
    HWND layout = createScenarioWindowWin(ScenarioWindowShapeWin::layout, u"OrvantaUiTestLayout", u"UiTestLayout");
    HWND comp = layout ? createScenarioWindowWin(ScenarioWindowShapeWin::compensation, u"OrvantaUiTestComp",
                                                 u"UiTestComp")
                       : nullptr;
    if (!layout || !comp) {
        printScenarioLineWin("UITEST: window creation failed");
        return false;
    }
    gWsHwnd = ws.canvas;
    gLayoutHwnd = layout;
    gCompHwnd = comp;

    // The current document becomes a registered one, as a window set made by
    // the program would be: scenarios that open further documents switch
    // back to it through its windows.
    if (!gActiveDocumentId) {
        const int64_t id = gNextDocumentId;
        gNextDocumentId = id + 1;
        gDocuments[id] = gCurrentDocument();
        gActiveDocumentId = id;
        for (HWND h : {ws.frame, ws.toolbar, ws.canvas, layout, comp})
            if (h) gWindowOwner[h] = id;
    }
    const auto [cw, ch] = clientSizeOf(ws.canvas, 1400, 900);
    gWsW = cw;
    gWsH = ch;
    const auto [lw, lh] = clientSizeOf(layout, 1400, 900);
    gSwapW = lw;
    gSwapH = lh;
    const auto [pw, ph] = clientSizeOf(comp, 1000, 720);
    gCompW = pw;
    gCompH = ph;

    ShowWindow(ws.frame, SW_SHOW);
    ShowWindow(layout, SW_SHOW);
    ShowWindow(comp, SW_SHOW);
    createLayoutFieldControlsWin();
    createCompFieldControlsWin();
    // A launch of the program always has a layout document by now; scenarios
    // start from the same state.
    ensureDefaultLayoutDocWin();
    return true;
}

// The scenario, ended by returning (0) or by its exit; 1 whenever it
// printed a failure line, whichever way it ended.
int runScenarioWin(ScenarioFunctionWin scenario, const ScenarioRun& run) {
    resetScenarioFailurePrintedWin();
    int code = 0;
    try {
        scenario(run);
    } catch (const ScenarioExit& exit) {
        code = exit.code;
    }
    return code == 0 && scenarioFailurePrintedWin() ? 1 : code;
}

}  // namespace

std::optional<int> runDispatchEntryWin(const std::vector<ScenarioEntryWin>& table, const ScenarioRun& run) {
    for (const ScenarioEntryWin& entry : table) {
        if (run.name != entry.name) continue;
        if (!entry.run) {
            printScenarioLineWin("UITEST FAIL: scenario not built: " + run.name);
            return 1;
        }
        const int code = runScenarioWin(entry.run, run);
        reportUnansweredModalsWin(run.name);
        return code;
    }
    return std::nullopt;
}

std::optional<int> runUITestScenariosWin(const std::vector<std::string>& arguments) {
    const std::optional<ScenarioWords> words = scenarioWordsWin(arguments);
    if (!words) return std::nullopt;
    std::error_code ec;
    fs::path outDir = fs::absolute(fs::path(words->outDir), ec);
    if (ec) outDir = fs::path(words->outDir);
    fs::create_directories(outDir, ec);  // a folder that cannot be made shows in the scenario's writes

    const auto finish = [](int code) {
        waitForShellWorkersWin();
        setCurrentScenarioRunWin(std::nullopt);
        return code;
    };
    if (!createScenarioWindowSetWin()) return finish(1);

    ScenarioRun run{words->name, outDir, words->uitestIndex, arguments};
    setCurrentScenarioRunWin(run);
    if (const std::optional<int> code = runDispatchEntryWin(scenarioDispatchTableWin(), run)) return finish(*code);
    // An unknown name is a mistake of whoever started the run: it fails.
    printScenarioLineWin("UITEST: unknown scenario '" + run.name +
                         "'. Known: gate_rect, text_create, text_edit_visual, font_size_check, text_rich_format, "
                         "shapes, comp_drag, stats_switch");
    return finish(1);
}
