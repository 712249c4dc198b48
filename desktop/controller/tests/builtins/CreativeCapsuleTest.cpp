// The creative capsules: dimensions, text replacement, frames, path division, dashes,
// measurement, clean-up, embedded images, clipping masks and the query selection, each run as
// the desktop runs it.
#include "BuiltinTestSupport.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>

namespace tesk::builtintest {
namespace {

// Each test builds art through build(), selects it, runs one capsule by its id with succeed or
// fail, and then checks three things: the returned value, the log line and the document itself.
// Defaults are covered by runs without values, and limits by values past either end. freshCase
// separates table cases, so art and selection from one case don't count in the next; where it is
// not called, a run works on what the previous run left. Expected messages are compared word for
// word, so a change of wording in a capsule has to be made here too.
class Creative : public CapsuleTest {
protected:
    // Takes the left and top edge plus a size, while build().rect takes four edges. The vertical
    // axis points up, so the bottom is t - h: box(0, 80, 120, 80) spans 0 to 120 across and 80
    // down to 0.
    Id box(double l, double t, double w, double h, const Paint& paint = {}) {
        return build().rect(layerGroup(), l, t, l + w, t - h, paint);
    }
    // Gives the list as the script API reports it, one entry per text frame with fields such as
    // text, fontSizePt and layer. Callers sort the texts before comparing them, so the order of
    // the list does not matter.
    Json texts() { return eval("return doc.listTexts(false);")["value"]; }
    Id stroked(double l, double t, double w, double h) {
        Paint p;
        p.stroke = true;
        // processFill gives a whole Paint; only its colour is taken here, to get a process black
        // (K 1) for the stroke.
        p.strokeColor = processFill(0, 0, 0, 1).fillColor;
        return box(l, t, w, h, p);
    }
};

// ---- cap-dimension-annotate -----------------------------------------------------------------

TEST_F(Creative, DimensionsAroundTheSelection) {
    // The box spans 0 to 120 mm across and 0 to 80 mm up, which the expected line positions below
    // are worked out from.
    select({box(0, 80, 120, 80)});
    CapsuleRun r = succeed("cap-dimension-annotate");
    EXPECT_EQ(r.value(),
              (Json{{"widthMm", 120.0}, {"heightMm", 80.0}, {"layer", "Dimensions"}, {"count", 1}}));
    EXPECT_EQ(r.log(), "已在「Dimensions」图层生成尺寸标注：宽 120.0 mm × 高 80.0 mm（共 1 个对象）");
    std::vector<std::vector<double>> lines;
    int labels = 0;
    // Sorts the layer's art into labels, which are only counted, and lines, whose bounds are kept
    // for comparison. Every line must be 0.5 pt wide and full cyan.
    for (Id id : layerArt("Dimensions")) {
        if (node(id).type == sdk::art_type::text_frame) {
            ++labels;
            continue;
        }
        const auto b = boundsMm(id);
        lines.push_back(b);
        EXPECT_DOUBLE_EQ(style(id).stroke.width, 0.5);
        EXPECT_DOUBLE_EQ(style(id).stroke.color.value.process.cyan, 1);
    }
    EXPECT_EQ(labels, 2);
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<std::vector<double>> want = {{0, 84, 120, 84},       {0, 85.8, 0, 82.2},
                                                   {120, 85.8, 120, 82.2}, {124, 80, 124, 0},
                                                   {122.2, 80, 125.8, 80}, {122.2, 0, 125.8, 0}};
    for (const auto& w : want)
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::vector<double>& b) {
                                    // All four edges must agree within 1e-6 mm. Searching the
                                    // drawn lines for each wanted one keeps the test independent
                                    // of stacking order.
                                    for (int i = 0; i < 4; ++i)
                                        if (std::fabs(b[i] - w[i]) > 1e-6) return false;
                                    return true;
                                }))
            << w[0] << "," << w[1] << " → " << w[2] << "," << w[3];
    const Json t = texts();
    ASSERT_EQ(t.size(), 2u);
    std::vector<std::string> words{t[0]["text"], t[1]["text"]};
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::string>{"120.0 mm", "80.0 mm"}));
    // Reading only the first entry is enough for the size and layer check, whichever of the two
    // labels it is.
    EXPECT_TRUE(near(t[0]["fontSizePt"], 9, 1e-6));
    EXPECT_EQ(t[0]["layer"], "Dimensions");
}

// Decimals are rounded and held to 0 to 3: 2.6 and 7 both give 120.000, and -1 gives 120. An empty
// layer name falls back to Dimensions.
TEST_F(Creative, DimensionDecimalsLayerAndSpot) {
    struct Case {
        Json values;
        const char* width;
    };
    for (const Case& c : {Case{{{"decimals", 2.6}}, "120.000 mm"}, Case{{{"decimals", -1}}, "120 mm"},
                          Case{{{"decimals", 7}, {"layerName", ""}}, "120.000 mm"}}) {
        freshCase();
        select({box(0, 80, 120, 80)});
        const CapsuleRun r = succeed("cap-dimension-annotate", c.values);
        EXPECT_NE(r.log().find(std::string("宽 ") + c.width + " ×"), std::string::npos) << r.log();
        // Eight objects are the six lines and the two labels, so changing the decimals must not
        // change what is drawn.
        EXPECT_EQ(layerArt("Dimensions").size(), 8u);
    }
    freshCase();
    select({box(0, 80, 120, 80)});
    succeed("cap-dimension-annotate", {{"spotColor", "Dim_Spot"}});
    int spots = 0;
    // Counts the document colours by name: the lines must share one spot colour, not add a new one
    // for each line.
    for (const auto& [id, c] : doc().state().colors)
        spots += c.name == "Dim_Spot" ? 1 : 0;
    EXPECT_EQ(spots, 1);
    for (Id id : layerArt("Dimensions"))
        if (node(id).type == sdk::art_type::path) {
            EXPECT_EQ(spotName(style(id).stroke.color), "Dim_Spot");
        }
    freshCase();
    // No box is drawn or selected after freshCase, so the capsule has to stop with its request for
    // a selection.
    EXPECT_EQ(fail("cap-dimension-annotate"), thrown("请先在画板中选中至少一个对象"));
}

// ---- cap-batch-text-replace -----------------------------------------------------------------

TEST_F(Creative, TextReplaceInEveryFrame) {
    // Expected texts and counts for the default search of 500g replaced by 750g. Case matters by
    // default, so 500G is left as it is; with caseSensitive off both frames change. A null
    // replacement deletes the match, leaving a leading space before 装.
    struct Case {
        Json values;
        std::vector<std::string> after;
        int replacements;
    };
    for (const Case& c : {Case{Json::object(), {"750g 装", "净含量 500G"}, 1},
                          Case{{{"caseSensitive", false}}, {"750g 装", "净含量 750g"}, 2},
                          Case{{{"replaceStr", nullptr}}, {" 装", "净含量 500G"}, 1}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        ASSERT_TRUE(eval("doc.addText('500g 装', 0, 0); doc.addText('净含量 500G', 0, 30); return 1;")
                        .value("ok", false));
        const CapsuleRun r = succeed("cap-batch-text-replace", c.values);
        EXPECT_EQ(r.value()["replacements"], c.replacements);
        const std::string repl = c.values.contains("replaceStr") ? "" : "750g";
        // The same number stands for frames and for replacements because no frame holds the
        // searched text more than once.
        EXPECT_EQ(r.log(), "已完成文案替换：「500g」→「" + repl + "」，共修改 " +
                               std::to_string(c.replacements) + " 个文本框、" +
                               std::to_string(c.replacements) + " 处");
        std::vector<std::string> now;
        for (const Json& t : texts())
            now.push_back(t["text"]);
        std::sort(now.begin(), now.end());
        std::vector<std::string> want = c.after;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(now, want);
    }
    // Runs on the frames left by the last case. A search that finds nothing is a success with zero
    // counts, whereas an empty or null search text is an error.
    const CapsuleRun none = succeed("cap-batch-text-replace", {{"findStr", "不存在"}});
    EXPECT_EQ(none.value(), (Json{{"framesModified", 0}, {"storiesModified", 0}, {"replacements", 0}}));
    for (const Json& empty : {Json(""), Json(nullptr)})
        EXPECT_EQ(fail("cap-batch-text-replace", {{"findStr", empty}}),
                  thrown("请按住 Alt 点击本胶囊设置要查找的文案内容"));
}

// ---- cap-draw-shape-frame -------------------------------------------------------------------

TEST_F(Creative, ShapeFramesAroundTheSelection) {
    // An empty bounds list means the outline is not compared for that case, only the size given in
    // the log.
    struct Case {
        Json values;
        std::vector<double> bounds;
        bool guide;
        const char* log;
    };
    // The box is 30 x 20 mm and the margin is added on both sides: the default of 2 gives 34 x 24,
    // and 5 gives 40 x 30. A negative margin is not held at zero, so -20 logs 30 - 40 = -10 by 20
    // - 40 = -20 and the run still succeeds.
    for (const Case& c :
         {Case{Json::object(), {-2, 22, 32, -2}, false, "已绘制辅助图形（roundedRect · 34.0×24.0mm）"},
          Case{{{"shapeType", "rect"}, {"asGuide", true}},
               {-2, 22, 32, -2},
               true,
               "已绘制辅助参考线（rect · 34.0×24.0mm）"},
          Case{{{"shapeType", "ellipse"}, {"marginMm", 0}},
               {0, 20, 30, 0},
               false,
               "已绘制辅助图形（ellipse · 30.0×20.0mm）"},
          Case{{{"shapeType", "polygon"}, {"marginMm", 5}},
               {},
               false,
               "已绘制辅助图形（polygon · 40.0×30.0mm）"},
          Case{{{"marginMm", -20}}, {}, false, "已绘制辅助图形（roundedRect · -10.0×-20.0mm）"}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        select({box(0, 20, 30, 20)});
        const CapsuleRun r = succeed("cap-draw-shape-frame", c.values);
        EXPECT_EQ(r.log(), c.log);
        EXPECT_EQ(r.value()["asGuide"], c.guide);
        const auto art = childrenOf(layerGroup());
        ASSERT_EQ(art.size(), 2u);
        // The new frame comes first among the layer's children, ahead of the box it was drawn
        // around.
        const Id shape = art[0];
        EXPECT_EQ(node(shape).guide, c.guide);
        // Stroke and fill are checked only for printed frames; for a guide the guide flag and the
        // bounds are what counts.
        if (!c.guide) {
            EXPECT_DOUBLE_EQ(style(shape).stroke.width, 0.5);
            EXPECT_DOUBLE_EQ(style(shape).stroke.color.value.process.cyan, 1);
            EXPECT_FALSE(style(shape).fillPaint);
        }
        if (!c.bounds.empty()) {
            const auto b = boundsMm(shape);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(b[i], c.bounds[i], 1e-3) << i;
        }
        if (c.values.value("shapeType", "") == "polygon") {
            // The polygon shape is a hexagon, hence six anchors.
            EXPECT_EQ(node(shape).segments.size(), 6u);
        }
    }
    freshCase();
    EXPECT_EQ(fail("cap-draw-shape-frame"), thrown("请先选中参考对象"));
}

// ---- cap-divide-path ------------------------------------------------------------------------

TEST_F(Creative, DividePathMarksEqualLengths) {
    struct Case {
        Json values;
        bool closed;
        std::size_t marks;
    };
    // The default is 6 parts. An open path is marked at both ends, giving 7 marks; on a closed one
    // the start and end coincide, giving 6. The count is held to 2 to 100, so 1 yields 3 marks and
    // 250 yields 101.
    for (const Case& c :
         {Case{Json::object(), false, 7}, Case{Json::object(), true, 6}, Case{{{"count", 1}}, false, 3},
          Case{{{"count", 250}}, false, 101}, Case{{{"markerStyle", "dot"}}, false, 7}}) {
        SCOPED_TRACE(c.values.dump() + (c.closed ? " closed" : " open"));
        freshCase();
        const Id p = c.closed ? build().rect(layerGroup(), 0, 30, 30, 0)
                              : build().polygon(layerGroup(), {{0, 0}, {60, 0}}, false);
        select({p});
        const CapsuleRun r = succeed("cap-divide-path", c.values);
        EXPECT_EQ(r.value(), (Json{{"paths", 1}, {"markersCreated", c.marks}}));
        const bool dots = c.values.value("markerStyle", "") == "dot";
        // Ticks go to the Guides layer, but dots land on the path's own layer. That is why the
        // source path adds one to the number of children expected below: 7 dots and the path make
        // 8.
        const auto marks = dots ? childrenOf(layerGroup()) : layerArt("Guides");
        EXPECT_EQ(marks.size(), c.marks + (dots ? 1 : 0));
        if (!dots && !c.closed) {
            // Ticks across the line, 3 mm long, every 10 mm.
            const auto b = boundsMm(marks.back());
            // The path is horizontal, so a tick standing at right angles to it has 3 mm of height
            // and no width.
            EXPECT_NEAR(b[1] - b[3], 3, 1e-6);
            EXPECT_NEAR(b[2] - b[0], 0, 1e-6);
            EXPECT_DOUBLE_EQ(style(marks.back()).stroke.color.value.process.magenta, 1);
        }
        if (dots) {
            EXPECT_DOUBLE_EQ(style(marks[0]).fill.color.value.process.magenta, 1);
        }
    }
    freshCase();
    EXPECT_EQ(fail("cap-divide-path"), thrown("请先选中至少 1 条路径"));
}

// A selection of more paths than one run reads fails whole, with a word on how to go on, instead
// of marks on the first paths only that read as done; at the limit every path is marked.
TEST_F(Creative, DividePathRefusesMorePathsThanOneRunReads) {
    // 30 is the last count accepted, 31 the first refused, and 40 shows that the refusal holds
    // further on.
    for (const int count : {30, 31, 40}) {
        SCOPED_TRACE(count);
        freshCase();
        std::vector<Id> many;
        for (int i = 0; i < count; ++i)
            many.push_back(build().polygon(layerGroup(), {{0, i * 2.0}, {10, i * 2.0}}, false));
        select(many);
        if (count == 30) {
            const CapsuleRun r = succeed("cap-divide-path", {{"count", 2}});
            EXPECT_EQ(r.value()["paths"], 30);
            // Two parts on an open line take three marks each, so 30 lines give 90.
            EXPECT_EQ(r.log(), "已按 2 等分标记 30 条路径（共生成 90 个等分标记）");
            continue;
        }
        EXPECT_EQ(fail("cap-divide-path", {{"count", 2}}),
                  thrown("选中的路径超过 30 条，本次只能为其中一部分生成等分标记：请分批选中（每次不超过 30 "
                         "条路径）后重试"));
        EXPECT_TRUE(layerArt("Guides").empty()) << "no mark is left behind";
        // The layer must hold the source paths and nothing else after the refusal.
        EXPECT_EQ(childrenOf(layerGroup()).size(), static_cast<std::size_t>(count));
    }
}

// ---- cap-path-dash --------------------------------------------------------------------------

TEST_F(Creative, DashesOnStrokedPathsOnly) {
    // Only a carries a stroke. The capsule scans both selected paths but must not give b a stroke
    // just to dash it.
    const Id a = stroked(0, 10, 10, 10);
    const Id b = box(20, 10, 10, 10);
    select({a, b});
    CapsuleRun r = succeed("cap-path-dash");
    EXPECT_EQ(r.value(), (Json{{"scannedPaths", 2}, {"modifiedPaths", 1}}));
    EXPECT_EQ(r.log(), "已将 1 条选中路径设为虚线（6pt / 4pt · 线宽 0.5pt）");
    const sdk::PathStyle& st = style(a);
    EXPECT_DOUBLE_EQ(st.stroke.width, 0.5);
    ASSERT_EQ(st.stroke.dash.count, 2);
    EXPECT_DOUBLE_EQ(st.stroke.dash.lengths[0], 6);
    EXPECT_DOUBLE_EQ(st.stroke.dash.lengths[1], 4);
    EXPECT_EQ(st.stroke.cap, 0);
    EXPECT_FALSE(style(b).strokePaint);
    // The same selection is run again, so the new dash replaces the earlier one. A dash length of
    // 0 is not used as given but comes out as 2 pt, and the round cap is stored as 1 where the
    // default butt cap is 0.
    r = succeed("cap-path-dash", {{"dashPt", 0}, {"cap", "round"}});
    EXPECT_DOUBLE_EQ(style(a).stroke.dash.lengths[0], 2);
    EXPECT_EQ(style(a).stroke.cap, 1);
}

// ---- cap-path-measure -----------------------------------------------------------------------

TEST_F(Creative, MeasureLengthsAndAreas) {
    // With nothing selected the measurement reports zeros instead of failing, unlike the capsules
    // that draw around a selection.
    CapsuleRun r = succeed("cap-path-measure");
    EXPECT_EQ(r.log(), "路径度量：总长 0.0 mm (0.000 m) · 总面积 0.00 cm²");
    const Id line = build().polygon(layerGroup(), {{0, 0}, {1000, 0}}, false);
    const Id square = box(0, 200, 100, 100);
    select({line, square});
    r = succeed("cap-path-measure");
    // The length is the 1000 mm line plus the square's perimeter of 4 x 100 mm. Only the closed
    // path has an area: 100 x 100 mm is 10,000 mm², or 100 cm².
    EXPECT_EQ(r.log(), "路径度量：总长 1400.0 mm (1.400 m) · 总面积 100.00 cm²");
    EXPECT_EQ(r.value()["pathCount"], 2);
    EXPECT_EQ(r.value()["closedCount"], 1);
    EXPECT_EQ(r.value()["openCount"], 1);
    EXPECT_TRUE(near(r.value()["maxPathLengthMm"], 1000, 1e-6));
}

// ---- cap-doc-cleanup ------------------------------------------------------------------------

TEST_F(Creative, CleanupRemovesGuidesThenEmptyLayers) {
    struct Case {
        Json values;
        std::size_t layersAfter;
        const char* log;
    };
    // Each of the two layers holds one guide and nothing else, so a layer becomes empty only once
    // the guides are gone; the order of the steps is what lets it be removed in the same run. Both
    // end up empty, yet one stays, so the count is 1. A null removeGuides acts like the default.
    for (const Case& c :
         {Case{Json::object(), 1, "清理完成：参考线 2 · 孤点 0 · 空路径 0 · 空图层 1"},
          Case{{{"removeGuides", nullptr}}, 1, "清理完成：参考线 2 · 孤点 0 · 空路径 0 · 空图层 1"},
          Case{{{"removeEmptyLayers", false}}, 2, "清理完成：参考线 2 · 孤点 0 · 空路径 0 · 空图层 0"}}) {
        SCOPED_TRACE(c.values.dump());
        freshCase();
        const Id second = build().addLayer("参考");
        for (Id group : {layerGroup(), doc().findLayer(second)->artGroup}) {
            const Id g = build().polygon(group, {{0, 0}, {10, 0}}, false);
            ASSERT_EQ(doc().setGuide(g, true), 0);
        }
        const CapsuleRun r = succeed("cap-doc-cleanup", c.values);
        EXPECT_EQ(r.log(), c.log);
        EXPECT_EQ(r.value()["cleanup"]["removedGuides"], 2);
        EXPECT_EQ(doc().state().topLayers.size(), c.layersAfter);
    }
    // Stray points and empty paths; locked objects unlocked on request.
    freshCase();
    // A path of one anchor is the stray point, and the rectangle without fill or stroke is the
    // empty path. The locked box has paint, so it must survive and only lose its lock.
    build().polygon(layerGroup(), {{5, 5}}, false);
    build().rect(layerGroup(), 0, 10, 10, 0, noPaint());
    const Id locked = box(20, 10, 10, 10);
    build().setLocked(locked, true);
    const CapsuleRun r = succeed("cap-doc-cleanup", {{"unlockAll", true}});
    EXPECT_EQ(r.log(), "清理完成：参考线 0 · 孤点 1 · 空路径 1 · 空图层 0");
    EXPECT_EQ(r.value()["cleanup"]["unlockedCount"], 1);
    EXPECT_FALSE(node(locked).locked);
    EXPECT_EQ(childrenOf(layerGroup()).size(), 1u);
}

TEST_F(Creative, CleanupUnlocksAndShowsSublayersToo) {
    const auto sublayer = [&](const std::string& title) {
        Id layer = 0;
        // EXPECT is used because a fatal ASSERT returns without a value, which does not compile in
        // a lambda that returns an Id.
        EXPECT_EQ(doc().insertLayer(build().layerId(), sdk::paint_order::inside_at_bottom, &layer), 0);
        EXPECT_EQ(doc().setLayerTitle(layer, title), 0);
        // Art in each sublayer keeps it from counting as empty, so the log below ends in zeros.
        build().rect(doc().findLayer(layer)->artGroup, 0, 10, 10, 0);
        return layer;
    };
    const Id locked = sublayer("锁定子层");
    const Id hidden = sublayer("隐藏子层");
    ASSERT_EQ(doc().setLayerEditable(locked, false), 0);
    ASSERT_EQ(doc().setLayerVisible(hidden, false), 0);
    // The parent layer is locked last, after its sublayers have been added and filled, so the
    // clean-up has to open both levels.
    ASSERT_EQ(doc().setLayerEditable(build().layerId(), false), 0);
    const CapsuleRun r = succeed("cap-doc-cleanup", {{"unlockAll", true}, {"unhideAll", true}});
    for (Id layer : {build().layerId(), locked, hidden}) {
        EXPECT_TRUE(doc().findLayer(layer)->editable) << doc().findLayer(layer)->title;
        EXPECT_TRUE(doc().findLayer(layer)->visible) << doc().findLayer(layer)->title;
    }
    EXPECT_EQ(r.log(), "清理完成：参考线 0 · 孤点 0 · 空路径 0 · 空图层 0");
}

// ---- cap-embed-images -----------------------------------------------------------------------

TEST_F(Creative, EmbedImagesOnlyWhenLinkedOnesExist) {
    // Raster art counts as an image that is already embedded, so the first run has nothing to do
    // and still reports success.
    build().boxArt(layerGroup(), sdk::art_type::raster, 0, 10, 10, 0);
    CapsuleRun r = succeed("cap-embed-images");
    EXPECT_EQ(r.value(), (Json{{"totalImages", 1},
                               {"linkedBefore", 0},
                               {"embedded", {{"embeddedCount", 0}, {"failedCount", 0}}}}));
    EXPECT_EQ(r.log(), "图片巡检：共 1 张（链接图 0 张），已嵌入 0 张");

    // The temporary folder is deleted when dir goes out of scope, so the linked file exists for as
    // long as the test needs it.
    QTemporaryDir dir;
    const QString file = dir.filePath("photo.png");
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(file));
    // Dumping the path as JSON quotes and escapes it, which makes it a valid string literal inside
    // the script. With embed false the image stays a link.
    const Json placed =
        eval("return doc.placeImage(" + Json(file.toStdString()).dump() + ", {embed: false});");
    ASSERT_TRUE(placed.value("ok", false)) << placed.dump();
    r = succeed("cap-embed-images");
    EXPECT_EQ(r.value()["linkedBefore"], 1);
    EXPECT_EQ(r.value()["embedded"]["embeddedCount"], 1);
    // The total is 2 because the raster from the first run is still in the document.
    EXPECT_EQ(r.log(), "图片巡检：共 2 张（链接图 1 张），已嵌入 1 张");
    const Json after = eval("return doc.listImages().map(i => i.kind);")["value"];
    EXPECT_EQ(after, (Json{"embedded", "embedded"}));
}

// ---- cap-clip-mask-tool ---------------------------------------------------------------------

TEST_F(Creative, ClipMasksMadeAndReleased) {
    const Id only = box(0, 20, 30, 20);
    select({only});
    CapsuleRun r = succeed("cap-clip-mask-tool", {{"marginMm", 2}});
    EXPECT_EQ(r.log(), "已创建剪切蒙版（模式：selection · 数量 1）");
    // The capsule moves the object into a new clipping group, found here through the object's new
    // parent. The mask is the group's first child.
    const Id group = node(only).parent;
    ASSERT_TRUE(node(group).clipped);
    const Id mask = childrenOf(group).front();
    EXPECT_TRUE(node(mask).clipMask);
    const auto b = boundsMm(mask);
    // The 2 mm margin widens the mask beyond the object: left 0 - 2 and top 20 + 2.
    EXPECT_NEAR(b[0], -2, 1e-6);
    EXPECT_NEAR(b[1], 22, 1e-6);

    select({group});
    r = succeed("cap-clip-mask-tool", {{"action", "release"}, {"removeMaskPaths", true}});
    EXPECT_EQ(r.value(), (Json{{"releasedCount", 1}}));
    EXPECT_EQ(r.log(), "已释放 1 个剪切蒙版");
    EXPECT_FALSE(node(group).clipped);
    // Removing the mask path on release takes away only the mask. The group remains, no longer
    // clipped, with the object still in it.
    EXPECT_FALSE(doc().findArt(mask));
    EXPECT_EQ(node(only).parent, group);

    freshCase();
    EXPECT_EQ(fail("cap-clip-mask-tool"), thrown("请先选中需要添加剪切蒙版的对象"));
}

TEST_F(Creative, ClipMasksPerArtboardLogTheRealCount) {
    // No eligible object: no group, and the line says 0.
    CapsuleRun r = succeed("cap-clip-mask-tool", {{"action", "createArtboards"}});
    EXPECT_EQ(r.value(), (Json{{"maskedCount", 0}}));
    EXPECT_EQ(r.log(), "已创建剪切蒙版（模式：artboards · 数量 0）");

    // One object across two artboards goes into the first artboard's group only.
    const auto& first = doc().state().artboards.at(0).rect;
    // Artboard edges are stored in points, so dividing by kPt gives the millimetres the script and
    // box work in. Both values are copied out before the second artboard is added.
    const double right = first.right / kPt, top = first.top / kPt;
    ASSERT_TRUE(eval("doc.addArtboard(100, 100, 'B', " + std::to_string(right) + ", " + std::to_string(top) +
                     "); return 1;")
                    .value("ok", false));
    // Starts 10 mm left of the shared edge and is 20 mm wide, so it covers 10 mm of each artboard.
    // A count of 2 below would mean it was grouped twice.
    const Id across = box(right - 10, top - 10, 20, 20);
    r = succeed("cap-clip-mask-tool", {{"action", "createArtboards"}});
    EXPECT_EQ(r.value(), (Json{{"maskedCount", 1}}));
    EXPECT_EQ(r.log(), "已创建剪切蒙版（模式：artboards · 数量 1）");
    EXPECT_TRUE(node(node(across).parent).clipped);
}

TEST_F(Creative, ClipMasksPerArtboardKeepSublayersWhole) {
    // A locked sublayer stays as it was; an open sublayer gives its objects, never itself.
    const auto sublayer = [&](const std::string& title) {
        Id layer = 0;
        EXPECT_EQ(doc().insertLayer(build().layerId(), sdk::paint_order::inside_at_bottom, &layer), 0);
        EXPECT_EQ(doc().setLayerTitle(layer, title), 0);
        return layer;
    };
    const Id top = box(10, 50, 10, 10);
    const Id open = sublayer("开放子层");
    const Id inOpen = build().rect(doc().findLayer(open)->artGroup, 30, 50, 40, 40);
    const Id locked = sublayer("锁定子层");
    const Id lockedGroup = doc().findLayer(locked)->artGroup;
    const Id inLocked = build().rect(lockedGroup, 50, 50, 60, 40);
    // The sublayer is locked only after its rectangle has been drawn in it.
    ASSERT_EQ(doc().setLayerEditable(locked, false), 0);
    const CapsuleRun r = succeed("cap-clip-mask-tool", {{"action", "createArtboards"}});
    EXPECT_EQ(r.value(), (Json{{"maskedCount", 1}}));
    const Id group = node(top).parent;
    ASSERT_TRUE(node(group).clipped);
    // The object from the open sublayer joins the same group as the one directly on the layer,
    // while both sublayers keep their place under the layer.
    EXPECT_EQ(node(inOpen).parent, group);
    EXPECT_EQ(node(doc().findLayer(open)->artGroup).parent, layerGroup());
    EXPECT_EQ(node(lockedGroup).parent, layerGroup());
    EXPECT_EQ(node(inLocked).parent, lockedGroup);
}

// ---- cap-smart-query-select -----------------------------------------------------------------

TEST_F(Creative, QuerySelectsWhatMatches) {
    const Id gold = build().spot("Gold");
    const Id a = box(0, 10, 10, 10, spotFill(gold));
    const Id b = box(20, 10, 50, 10);
    const Id g = build().group(layerGroup());
    build().rect(g, 100, 10, 110, 0);
    const Id hidden = box(200, 10, 5, 5);
    build().setHidden(hidden, true);
    struct Case {
        Json values;
        int matched;
    };
    // Blank filters count as not set, and names are trimmed, so " Gold " finds a. Paths up to 20
    // mm wide are a and the one inside the group: b is 50 mm wide, and the hidden 5 mm box is left
    // out although it would fit.
    for (const Case& c : {Case{Json::object(), 3}, Case{{{"spotColor", "  "}, {"layer", " "}}, 3},
                          Case{{{"spotColor", " Gold "}}, 1}, Case{{{"type", "path"}, {"maxWidthMm", 20}}, 2},
                          Case{{{"type", "group"}}, 1}, Case{{{"spotColor", "Silver"}}, 0}}) {
        SCOPED_TRACE(c.values.dump());
        const CapsuleRun r = succeed("cap-smart-query-select", c.values);
        EXPECT_EQ(r.value()["matched"], c.matched);
        EXPECT_EQ(r.log(), "共扫描 " + std::to_string(r.value()["scanned"].get<int>()) +
                               " 个对象，已精准选中 " + std::to_string(c.matched) + " 个匹配对象");
        // The cases share one document, so each run must replace the previous selection. Silver
        // comes after a case that selected one object and must leave none.
        EXPECT_EQ(eval("return doc.getSelectionItems().length;")["value"], c.matched);
    }
    (void)a;
    (void)b;
}

TEST_F(Creative, QueryLeavesLockedAndHiddenSublayersAlone) {
    // Sublayers of the layer: an open one, whose own locked object stays unselected, a locked one
    // and a hidden one, whose objects are not touched at all.
    const Id top = box(0, 10, 10, 10);
    const auto sublayer = [&](const std::string& title) {
        Id layer = 0;
        EXPECT_EQ(doc().insertLayer(build().layerId(), sdk::paint_order::inside_at_bottom, &layer), 0);
        EXPECT_EQ(doc().setLayerTitle(layer, title), 0);
        return layer;
    };
    const Id open = sublayer("开放子层");
    const Id inOpen = build().rect(doc().findLayer(open)->artGroup, 20, 10, 30, 0);
    const Id lockedInOpen = build().rect(doc().findLayer(open)->artGroup, 40, 10, 50, 0);
    // Locks the object itself while its sublayer stays open, to tell an object's own lock from
    // that of its layer.
    build().setLocked(lockedInOpen, true);
    const Id locked = sublayer("锁定子层");
    const Id inLocked = build().rect(doc().findLayer(locked)->artGroup, 60, 10, 70, 0);
    ASSERT_EQ(doc().setLayerEditable(locked, false), 0);
    const Id hidden = sublayer("隐藏子层");
    const Id inHidden = build().rect(doc().findLayer(hidden)->artGroup, 80, 10, 90, 0);
    ASSERT_EQ(doc().setLayerVisible(hidden, false), 0);
    for (const Json& values : {Json::object(), Json{{"type", "path"}}}) {
        SCOPED_TRACE(values.dump());
        const CapsuleRun r = succeed("cap-smart-query-select", values);
        // Scanned is 2 as well: objects that are locked, or that sit in a locked or hidden
        // sublayer, are skipped before counting, not merely left unmatched.
        EXPECT_EQ(r.value(), (Json{{"matched", 2}, {"scanned", 2}}));
        EXPECT_TRUE(node(top).selected);
        EXPECT_TRUE(node(inOpen).selected);
        for (Id untouched : {lockedInOpen, inLocked, inHidden})
            EXPECT_FALSE(node(untouched).selected) << untouched;
    }
    // A sublayer can be named like a layer; naming the layer takes in its open sublayers.
    struct Case {
        const char* layer;
        int matched;
    };
    // The open sublayer's name gives inOpen alone, and the layer's name gives top and inOpen. The
    // locked sublayer matches nothing, and that run also has to clear the selection left by the
    // one before.
    for (const Case& c : {Case{"开放子层", 1}, Case{"Layer 1", 2}, Case{"锁定子层", 0}}) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(succeed("cap-smart-query-select", {{"layer", c.layer}}).value()["matched"], c.matched);
        EXPECT_EQ(node(inOpen).selected, c.matched > 0);
        EXPECT_FALSE(node(inLocked).selected);
    }
}

} // namespace
} // namespace tesk::builtintest
