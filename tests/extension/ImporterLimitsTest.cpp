// What the importer does with a document no real model would be: a definition
// placed inside itself, nesting far too deep, more than the viewer holds, and an
// import stopped halfway.

#include "tests/extension/ImportFixture.h"

#include "platform/thread/ThreadPlatform.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

namespace vl::test {
namespace {

using ::testing::HasSubstr;

// The z of every triangle sent, in order.
std::vector<float> TriangleHeights(const RecordingIpc& ipc) {
    // Four ints per triangle, the first being its first corner's index; each corner takes ten
    // floats with z at offset 2, so this reads the first corner's z.
    std::vector<float> heights;
    for (const RecordedCall* faces : ipc.Named("AppendFaces"))
        for (std::size_t t = 0; t < faces->ints.size(); t += 4)
            heights.push_back(faces->floats[static_cast<std::size_t>(faces->ints[t]) * 10 + 2]);
    return heights;
}

TEST_F(ImportTest, ADefinitionPlacedInsideItselfIsSkippedAndTheRestImports) {
    // A holds two B, B holds two A: without the cycle rule the walk branches forever.
    const int a = doc.AddDefinition("A"), b = doc.AddDefinition("B"), box = doc.AddDefinition("box");
    Triangle(doc, a, 1);
    Triangle(doc, b, 2);
    Triangle(doc, box, 3);
    for (int i = 0; i < 2; ++i) {
        doc.AddInstance(a, b, kIdentity);
        doc.AddInstance(b, a, kIdentity);
    }
    doc.AddInstance(0, a, kIdentity);
    doc.AddInstance(0, box, kIdentity);
    doc.AddInstance(0, b, kIdentity);  // B on its own: its instances of A are the ones skipped everywhere
    testing::internal::CaptureStderr();
    // The cycle is reported but not fatal: Import still returns true.
    EXPECT_TRUE(importer.Import(*doc.Document(), &ipc, Root(), "house"));
    const std::string err = testing::internal::GetCapturedStderr();
    // The two instances of A inside B are counted and reported in one line.
    EXPECT_THAT(err, HasSubstr("\"A\" is placed inside itself (in \"B\"): 2 such instances are left out"));
    // Under A, its two B give z 2 each before A's own z 1; the instances of A inside B never add a
    // triangle.
    EXPECT_EQ(TriangleHeights(ipc), (std::vector<float>{2, 2, 1, 3, 2})) << "A's two B and A; the box; B alone";
    // Every mesh begun is ended even where placements are skipped.
    EXPECT_EQ(ipc.Named("StartStaticMesh").size(), ipc.Named("EndStaticMesh").size());
}

TEST_F(ImportTest, NestingDeeperThanTheLimitIsLeftOutWithoutRecursingThatDeep) {
    // A chain of 100,000 definitions, one triangle each at the height of its level:
    // walked by recursion to the end it would take the whole stack.
    constexpr int kChain = 100000;
    std::vector<int> chain;
    // Each Di holds a triangle at z i+1 and places D(i+1), so the heights sent count the levels
    // reached.
    for (int i = 0; i < kChain; ++i) {
        chain.push_back(doc.AddDefinition("D" + std::to_string(i)));
        Triangle(doc, chain.back(), i + 1);
        if (i > 0) doc.AddInstance(chain[static_cast<std::size_t>(i) - 1], chain.back(), kIdentity);
    }
    const int red = doc.AddMaterial("red");
    // A red face on the deepest definition: if anything beyond the limit were walked or collected,
    // a third material would be sent.
    doc.SetFaceMaterials(doc.AddFace(chain.back(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 2, 3}, {}, {}, {}), red, red);
    doc.AddInstance(0, chain.front(), kIdentity);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(importer.Import(*doc.Document(), &ipc, Root(), "house"));
    const std::string err = testing::internal::GetCapturedStderr();
    // D0 to D255 are walked; D256 and everything under it are named once and dropped.
    EXPECT_THAT(err, HasSubstr("placements nest 100000 levels deep; what lies deeper than 256 levels is left out, "
                               "from \"D256\" on"));
    const std::vector<float> heights = TriangleHeights(ipc);
    ASSERT_EQ(heights.size(), static_cast<std::size_t>(kMaxNesting)) << "levels 1 to 256";
    // The highest triangle sent is at z 256, the one in D255.
    EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), static_cast<float>(kMaxNesting));
    EXPECT_EQ(ipc.Named("AppendMaterial").size(), 2u) << "the material at the far end is not collected either";
}

TEST_F(ImportTest, AModelBeyondWhatTheViewerHoldsIsRefusedBeforeAnythingIsSent) {
    // levels definitions, each placing the next `branches` times; the last holds
    // `faces` triangles.
    const auto tree = [&](int levels, int branches, int faces) {
        std::vector<int> level;
        for (int i = 0; i < levels; ++i) level.push_back(doc.AddDefinition("L" + std::to_string(i)));
        for (int i = 0; i + 1 < levels; ++i)
            for (int k = 0; k < branches; ++k) doc.AddInstance(level[static_cast<std::size_t>(i)], level[i + 1u], kIdentity);
        for (int k = 0; k < faces; ++k) Triangle(doc, level.back());
        doc.AddInstance(0, level.front(), kIdentity);
    };
    struct Case {
        const char* what;
        int levels, branches, faces;
        const char* refusal;
    };
    const std::size_t memory = platform::PhysicalMemoryBytes();
    const Case cases[] = {
        {"2^79 triangles", 80, 2, 1, "more than 4611686018427387904 triangles; the viewer holds at most 2147483647"},
        {"2^31 triangles", 32, 2, 1, "2147483648 triangles; the viewer holds at most 2147483647"},
        {"2^32 empty placements", 33, 2, 0, "times; the viewer holds at most 2147483647"},
        {"2^30 triangles", 31, 2, 1, "MB in the viewer (1073741824 triangles in up to 2 meshes); this machine has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The memory case is run only where this machine would refuse it: skipped when memory is
        // unknown (0) or large enough for 2^30 triangles at kViewerBytesPerTriangle each.
        if (std::string(c.what) == "2^30 triangles" &&
            (memory == 0 || memory >= (std::size_t{1} << 30) * kViewerBytesPerTriangle))
            continue;
        // Resets the fixture's document and recorder, so each case starts from an empty document
        // and call list.
        doc = DocumentBuilder();
        ipc.calls.clear();
        tree(c.levels, c.branches, c.faces);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(importer.Import(*doc.Document(), &ipc, Root(), "house"));
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("the model is not imported"));
        EXPECT_THAT(importer.Refusal(), HasSubstr(c.refusal));
        EXPECT_TRUE(ipc.calls.empty()) << "refused as a whole, before the model name";
    }
}

TEST_F(ImportTest, AStoppedImportEndsBetweenWholeBatchesAndClearsItsStatus) {
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    // 50000 placements of a one-triangle box make far more batches than the stop lets through.
    for (int i = 0; i < 50000; ++i) doc.AddInstance(0, box, Translation(i, 0, 0));
    int asked = 0, askedWhenStopped = 0;
    // The check answers false until 100 meshes have begun, then records how many times it was
    // asked and says stop.
    importer.SetStopCheck([&] {
        ++asked;
        if (ipc.Named("StartStaticMesh").size() < 100) return false;
        askedWhenStopped = asked;
        return true;
    });
    EXPECT_FALSE(importer.Import(*doc.Document(), &ipc, Root(), "house"));
    EXPECT_TRUE(importer.WasStopped());
    // Equal counts mean the check was never called after its first true answer.
    EXPECT_EQ(asked, askedWhenStopped) << "not asked again once stopped";
    const std::size_t meshes = ipc.Named("StartStaticMesh").size();
    EXPECT_GT(meshes, 0u);
    EXPECT_LT(meshes, 50000u);
    // With one AppendFaces per mesh and each begun mesh ended, the stop falls between whole
    // batches.
    EXPECT_EQ(ipc.Named("EndStaticMesh").size(), meshes) << "every mesh begun is ended";
    EXPECT_EQ(ipc.Named("AppendFaces").size(), meshes);
    const std::vector<std::string> names = ipc.Names();
    ASSERT_GE(names.size(), 2u);
    // The import ends with a message and a progress value, the status the test title says is
    // cleared.
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"ShowMessage", "SetProgress"}));
    EXPECT_TRUE(ipc.Named("AppendPointLight").empty());
}

TEST_F(ImportTest, AViewerLostDuringTheImportFailsItAndEndsTheWalk) {
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    for (int i = 0; i < 50000; ++i) doc.AddInstance(0, box, Translation(i, 0, 0));
    // afterCall runs after each recorded call; clearing viewer after the 100th StartStaticMesh
    // makes the viewer vanish mid-walk.
    ipc.afterCall = [&](const RecordedCall& call) {
        if (call.name == "StartStaticMesh" && ipc.Named("StartStaticMesh").size() == 100) ipc.viewer = false;
    };
    EXPECT_FALSE(importer.Import(*doc.Document(), &ipc, Root(), "house"));
    EXPECT_EQ(importer.Failure(),
              "the viewer ended or stopped answering during the import; it did not receive the whole model");
    // Well under 50000: the walk stops soon after the viewer is gone instead of running every
    // placement.
    EXPECT_LT(ipc.Named("StartStaticMesh").size(), 2000u) << "the walk ended soon after";
    EXPECT_TRUE(ipc.Named("AppendPointLight").empty());

    // Gone before the import began: nothing is walked or sent.
    RecordingIpc gone;
    // With no viewer from the start, Import fails before it sends anything, not even the model
    // name.
    gone.viewer = false;
    SkpImporter again;
    EXPECT_FALSE(again.Import(*doc.Document(), &gone, Root(), "house"));
    EXPECT_EQ(again.Failure(), "no viewer runs; nothing was imported");
    EXPECT_TRUE(gone.calls.empty());
}

TEST_F(ImportTest, ADocumentChangedUnderTheWalkStillReturnsAndFails) {
    // A holds two B; once the walk has begun, B gets two A (a cycle the census never
    // saw: the rest is sent), or a tree of 2^40 triangles (more than the census
    // counted: the walk ends).
    struct Case {
        const char* what;
        // change receives the ids of A and B and edits the live document from inside afterCall.
        std::function<void(int a, int b)> change;
        const char* report;  // on stderr
        std::size_t triangles;
        const char* failure;
    };
    const Case cases[] = {
        {"a cycle",
         [&](int a, int b) {
             doc.AddInstance(b, a, kIdentity);
             doc.AddInstance(b, a, kIdentity);
         },
         "\"A\" was placed inside itself during the import: 2 such placements are left out", 3,
         "the document changed during the import: \"A\" was placed inside itself; such placements were left out"},
        {"a tree",
         [&](int, int b) {
             int inner = doc.AddDefinition("leaf");
             Triangle(doc, inner);
             for (int level = 0; level < 40; ++level) {
                 const int outer = doc.AddDefinition("tree");
                 doc.AddInstance(outer, inner, kIdentity);
                 doc.AddInstance(outer, inner, kIdentity);
                 inner = outer;
             }
             doc.AddInstance(b, inner, kIdentity);
         },
         "the document changed during the import: it holds more than the 3 placements and 3 triangles "
         "counted before; the rest was left out", 0,
         "the document changed during the import: it holds more than the 3 placements and 3 triangles counted "
         "before; the rest was left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc = DocumentBuilder();
        ipc.calls.clear();
        const int a = doc.AddDefinition("A"), b = doc.AddDefinition("B");
        Triangle(doc, a, 1);
        Triangle(doc, b, 2);
        doc.AddInstance(a, b, kIdentity);
        doc.AddInstance(a, b, kIdentity);
        doc.AddInstance(0, a, kIdentity);
        // The host's other threads run while the import waits: here, after the census.
        bool changed = false;
        // The first ShowMessage stands for the moment after the census; changed keeps the edit to
        // one time.
        ipc.afterCall = [&](const RecordedCall& call) {
            if (call.name == "ShowMessage" && !changed) {
                changed = true;
                c.change(a, b);
            }
        };
        SkpImporter walker;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(walker.Import(*doc.Document(), &ipc, Root(), "house"));
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.report));
        // In the cycle case A's triangle and its two B are sent and the new A inside B are not; in
        // the tree case the larger count is found before any triangle goes out.
        EXPECT_EQ(TriangleHeights(ipc).size(), c.triangles);
        EXPECT_EQ(walker.Failure(), c.failure);
        EXPECT_EQ(ipc.Named("StartStaticMesh").size(), ipc.Named("EndStaticMesh").size());
    }
}

TEST_F(ImportTest, ADefinitionChangedAfterItsBatchWasKeptIsSentAsItWasAndFails) {
    // A is placed three times: its batch is built for the first placement and kept.
    // A face the host's other threads add to A once that batch has gone is in none of
    // the placements, and the import says so.
    const int a = doc.AddDefinition("A");
    Triangle(doc, a, 1);
    for (int i = 0; i < 3; ++i) doc.AddInstance(0, a, Translation(10.0 * i, 0, 0));
    bool changed = false;
    // After the first EndStaticMesh, A's batch has gone; adding a z 2 triangle then changes A
    // under the two placements still to come.
    ipc.afterCall = [&](const RecordedCall& call) {
        if (call.name == "EndStaticMesh" && !changed) {
            changed = true;
            Triangle(doc, a, 2);
        }
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(importer.Import(*doc.Document(), &ipc, Root(), "house"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("\"A\" changed during the import after it was first sent: 2 further placements show it as "
                          "it was then"));
    EXPECT_EQ(importer.Failure(), "the document changed during the import: \"A\" changed after it was first sent; its "
                                  "further placements show it as it was then");
    // All three show only z 1: the kept batch is reused and the new face is never sent.
    EXPECT_EQ(TriangleHeights(ipc), (std::vector<float>{1, 1, 1})) << "each placement as A was first sent";
}

TEST_F(ImportTest, ProgressIsSentWhenItMovesVisiblyAndOnceAtTheEnd) {
    const int box = doc.AddDefinition("box");
    Triangle(doc, box);
    // 20000 box placements plus the loose triangle below make 20001 batches.
    for (int i = 0; i < 20000; ++i) doc.AddInstance(0, box, Translation(i, 0, 0));
    Triangle(doc, 0);  // the loose faces: the last batch
    Import();
    std::vector<float> surfaces;
    bool inSurfaces = false;
    for (const RecordedCall& c : ipc.calls) {
        // Progress is collected only while the latest message is the surfaces message, so other
        // phases' progress is left out.
        if (c.name == "ShowMessage") inSurfaces = c.text == "Exporting sufaces...";
        if (inSurfaces && c.name == "SetProgress") surfaces.push_back(c.floats[0]);
    }
    ASSERT_FALSE(surfaces.empty());
    // At most 1001 values means steps of at least a thousandth plus the final one; at least 500
    // shows progress is not held back to a few calls.
    EXPECT_LE(surfaces.size(), 1001u) << "20001 batches, progress in steps of at least a thousandth";
    EXPECT_GE(surfaces.size(), 500u);
    EXPECT_FLOAT_EQ(surfaces.back(), 1.0f) << "after the last batch: sent / total";
    EXPECT_TRUE(std::is_sorted(surfaces.begin(), surfaces.end()));
}

}  // namespace
}  // namespace vl::test
