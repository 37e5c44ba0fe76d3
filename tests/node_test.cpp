// The node list, numbering, destruction and the tree queries.

#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds nodes by hand: nothing here exists on disk, so each is a missing target.
class NodeTest : public ::testing::Test {
protected:
    // The scan state is reached through one function and outlives a single test, so the root is
    // set again before each test, to the same folder that Add hands to its nodes.
    void SetUp() override { TheScanState().m_strRoot = "/nowhere/"; }
    void TearDown() override {
        // Deleting the first node moves m_pHead to the next one, so the loop ends with a null
        // head. A destructor that left m_pHead alone would make it delete the same node again.
        while (m_pHead)
            delete m_pHead;
    }
    // The constructor links the new node in through the address of the head, so a child list is
    // built by passing &parent->m_pChild. The node stays in that list until it is deleted.
    tre* Add(tre** head, const char* link, int level = 1) {
        return new tre(head, link, "/nowhere/", level);
    }
    tre* m_pHead = nullptr;
};

TEST_F(NodeTest, AppendsInCreationOrderWithConsecutiveIds) {
    // Ids come from a global counter that other tests may have moved on, so they are checked
    // relative to it: a gets first, d gets first + 3 and the counter stops at first + 4.
    int32_t first = g_nNextNodeId;
    tre* a = Add(&m_pHead, "a.htm");
    EXPECT_EQ(m_pHead, a);
    EXPECT_EQ(a->m_pPrev, nullptr);
    tre* b = Add(&m_pHead, "b.htm");
    tre* c = Add(&m_pHead, "c.htm");
    tre* d = Add(&m_pHead, "d.htm");
    EXPECT_EQ(d->m_pPrev, c);
    EXPECT_EQ(c->m_pNext, d);
    EXPECT_EQ(d->m_pNext, nullptr);
    EXPECT_EQ(a->m_nId, first);
    EXPECT_EQ(d->m_nId, first + 3);
    EXPECT_EQ(g_nNextNodeId, first + 4);
    (void)b;
}

TEST_F(NodeTest, DestroyingUnlinksFromAnyPlaceInTheList) {
    tre* a = Add(&m_pHead, "a.htm");
    tre* b = Add(&m_pHead, "b.htm");
    tre* c = Add(&m_pHead, "c.htm");
    delete b; // middle
    EXPECT_EQ(a->m_pNext, c);
    EXPECT_EQ(c->m_pPrev, a);
    delete a; // first: the head moves on
    EXPECT_EQ(m_pHead, c);
    EXPECT_EQ(c->m_pPrev, nullptr);
    tre* d = Add(&m_pHead, "d.htm"); // appending after removals still finds the end
    EXPECT_EQ(c->m_pNext, d);
    EXPECT_EQ(d->m_pPrev, c);
    delete d; // last
    EXPECT_EQ(c->m_pNext, nullptr);
    tre* e = Add(&m_pHead, "e.htm");
    EXPECT_EQ(c->m_pNext, e);
    // With c gone, e is first and last at once, so the next delete has to bring the head back to
    // null.
    delete c;
    delete e; // only node
    EXPECT_EQ(m_pHead, nullptr);
}

TEST_F(NodeTest, DestroyingASubtreeKeepsItsSiblingsLinked) {
    tre* left = Add(&m_pHead, "left.htm");
    tre* mid = Add(&m_pHead, "mid.htm");
    tre* right = Add(&m_pHead, "right.htm");
    // 40 descendants: a chain of 20, each with one leaf beside it.
    tre* parent = mid;
    // Starting from mid at level 1, pass i hangs two nodes at level i + 2 under the current
    // parent, so the chain ends at level 21. Only next is carried on as the parent.
    for (int i = 0; i < 20; ++i) {
        tre* next = Add(&parent->m_pChild, "n.htm", i + 2);
        Add(&parent->m_pChild, "leaf.htm", i + 2);
        parent = next;
    }
    // Only mid is deleted by hand; its descendants are left to its destructor, and the outer list
    // must close over the gap.
    delete mid;
    EXPECT_EQ(left->m_pNext, right);
    EXPECT_EQ(right->m_pPrev, left);
}

TEST_F(NodeTest, FindByPathMatchesOnlyFlaggedNodesCaseSensitively) {
    tre* root = Add(&m_pHead, "root.htm", 0);
    root->m_bScanned = true;
    // Two children share one path and the unflagged one comes first, so a search that ignored the
    // flag would return it instead of the later node.
    tre* unflagged = Add(&root->m_pChild, "a.htm");
    EXPECT_EQ(root->FindByPath(unflagged->m_strPath), nullptr);
    tre* flagged = Add(&root->m_pChild, "a.htm");
    flagged->m_bScanned = true;
    EXPECT_EQ(root->FindByPath(flagged->m_strPath), flagged);
    EXPECT_EQ(root->FindByPath("/nowhere/A.htm"), nullptr);
    // Lookup by id finds the node that lookup by path passes over for its missing flag.
    EXPECT_EQ(root->FindById(unflagged->m_nId), unflagged);
}

TEST_F(NodeTest, FindFirstReferenceSearchesOnlyThroughFlaggedNodes) {
    tre* root = Add(&m_pHead, "root.htm", 0);
    EXPECT_EQ(root->FindFirstReference(root->m_strPath), nullptr); // root not flagged
    root->m_bScanned = true;
    tre* hidden = Add(&root->m_pChild, "sub.htm"); // not flagged: its subtree is passed over
    // Flagged itself but hanging under an unflagged node, so its path finds nothing until a node
    // with the same link hangs directly under root.
    tre* below = Add(&hidden->m_pChild, "x.htm", 2);
    below->m_bScanned = true;
    EXPECT_EQ(root->FindFirstReference(below->m_strPath), nullptr);
    tre* accepted = Add(&root->m_pChild, "x.htm");
    accepted->m_bScanned = true;
    EXPECT_EQ(root->FindFirstReference(below->m_strPath), accepted);
}

TEST_F(NodeTest, CollectReferrersStoresEachPageOnceInPostOrderUpToTheBound) {
    tre* root = Add(&m_pHead, "root.htm", 0);
    tre* target = nullptr;
    std::vector<tre*> pages;
    for (int i = 0; i < 150; ++i) {
        // The temporary string lives to the end of the full expression, which covers the
        // constructor call that reads it.
        tre* page = Add(&root->m_pChild, ("p" + std::to_string(i) + ".htm").c_str());
        pages.push_back(page);
        // Page 0 refers to the target three times. Stored once for each reference it would fill
        // out[0] to out[2], and page 1 would no longer be at out[1].
        for (int k = 0; k < (i == 0 ? 3 : 1); ++k)
            target = Add(&page->m_pChild, "t.htm", 2);
    }
    // As long as the bound passed below. The count goes in as 0 and comes back as 100, though 150
    // pages refer to the target.
    tre* out[100];
    int count = 0;
    EXPECT_EQ(root->CollectReferrers(target->m_strPath, out, count, 100), 1);
    ASSERT_EQ(count, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(out[i], pages[size_t(i)]);
}

TEST_F(NodeTest, FindNextByIdAndGetMaxLevel) {
    tre* root = Add(&m_pHead, "root.htm", 0);
    tre* a = Add(&root->m_pChild, "a.htm", 1);
    tre* b = Add(&a->m_pChild, "b.htm", 2);
    tre* c = Add(&b->m_pChild, "c.htm", 3);
    tre* d = Add(&c->m_pChild, "d.htm", 4);
    // The cursor is both input and output: it holds an id, and a successful call moves it to the
    // id found. At the last node the call gives null and leaves it as it was.
    int cursor = root->m_nId;
    EXPECT_EQ(root->FindNextById(cursor), a);
    EXPECT_EQ(cursor, a->m_nId);
    cursor = d->m_nId;
    EXPECT_EQ(root->FindNextById(cursor), nullptr);
    EXPECT_EQ(cursor, d->m_nId);
    // GetMaxLevel raises the value it is given and does not lower it: 0 becomes 4, the depth of d,
    // while 7 stays 7.
    int level = 0;
    root->GetMaxLevel(level);
    EXPECT_EQ(level, 4);
    level = 7;
    root->GetMaxLevel(level);
    EXPECT_EQ(level, 7);
}

TEST_F(NodeTest, ExpandAllVisitsChildrenBeforeTheirParent) {
    struct Recorder : TreeControl {
        std::vector<TreeItemHandle> seen;
        void Expand(TreeItemHandle h, int action) override {
            EXPECT_EQ(action, 2);
            seen.push_back(h);
        }
    } recorder;
    tre* root = Add(&m_pHead, "root.htm", 0);
    tre* a = Add(&root->m_pChild, "a.htm");
    tre* a1 = Add(&a->m_pChild, "a1.htm", 2);
    tre* b = Add(&root->m_pChild, "b.htm");
    // Addresses of local integers serve as four distinct handles; the test only compares them.
    int items[4];
    root->SetItem(&items[0]);
    a->SetItem(&items[1]);
    a1->SetItem(&items[2]);
    b->SetItem(&items[3]);
    root->ExpandAll(recorder, 2);
    std::vector<TreeItemHandle> want{&items[2], &items[1], &items[3], &items[0]};
    EXPECT_EQ(recorder.seen, want);
}

// A node's item is kept apart from it: a node made where a deleted one was has none, and
// when the control deletes its items no node keeps one.
TEST_F(NodeTest, AnItemGoesWithItsNode) {
    int items[2];
    tre* a = Add(&m_pHead, "a.htm");
    tre* b = Add(&m_pHead, "b.htm");
    a->SetItem(&items[0]);
    b->SetItem(&items[1]);
    delete a;
    tre* again = Add(&m_pHead, "c.htm"); // the pool gives the freed block first
    // The new node may stand at the address a had, so an item still filed under that address would
    // show up here as items[0].
    EXPECT_EQ(again->GetItem(), nullptr);
    EXPECT_EQ(b->GetItem(), &items[1]);
    tre::ForgetItems();
    EXPECT_EQ(b->GetItem(), nullptr);
}

// After a scan the queries answer from indexes; they must equal what the walk gives.
TEST(IndexedQueries, EqualTheWalkAfterAScan) {
    TempSite site;
    site.Write("Index.htm", "<a href=\"a.htm\"><a href=\"index.htm\"><a href=\"sub/\">");
    // "./" resolves to the start name as typed, Index.htm, which is read and then lower-cased.
    site.Write("a.htm", "<a href=\"./\"><a href=\"index.htm\"><a href=\"a.htm\"><img src=p.gif>");
    site.Write("p.gif", "x");
    site.Write("sub/Index.htm", "<a href=\"../a.htm\"><a href=\"x.htm\">");
    ScanRequest request{site.Path("Index.htm"), site.Root(), 1, 10000, "Index.htm"};
    ASSERT_EQ(RunScan(request), 1);
    tre* root = TheScanState().m_pRoot;
    // Reference answers by a plain pre-order walk.
    std::vector<tre*> order;
    // Children are pushed in reverse so that the first child is popped first, which gives
    // pre-order. The walk uses only the child and sibling pointers, so it does not depend on the
    // indexes being tested.
    std::vector<tre*> stack{root};
    while (!stack.empty()) {
        tre* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        std::vector<tre*> kids;
        for (tre* c = n->m_pChild; c; c = c->m_pNext)
            kids.push_back(c);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    for (tre* n : order) {
        EXPECT_EQ(root->FindById(n->m_nId), n);
        // The expected answer is the first flagged node in pre-order with this path, or null when
        // the path has no flagged node.
        tre* accepted = nullptr;
        for (tre* m : order)
            if (!accepted && m->m_bScanned && m->m_strPath == n->m_strPath)
                accepted = m;
        EXPECT_EQ(root->FindByPath(n->m_strPath), accepted) << n->m_strPath;
        EXPECT_EQ(root->FindFirstReference(n->m_strPath), accepted) << n->m_strPath;
    }
    // The last node in pre-order is expected to carry the highest id, so the number after it
    // belongs to no node.
    EXPECT_EQ(root->FindById(order.back()->m_nId + 1), nullptr);
}

} // namespace
