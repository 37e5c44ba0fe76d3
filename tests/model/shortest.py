"""Reference model of the shortest-click-path scan order.

The scan of model.py reads a page or folder as soon as its node is
accepted, so a child's whole subtree is read before the next reference of
its referrer (depth first).  In this order the pages and folders are read
breadth first instead:

  * the root is read first; every node that is accepted and is to be read
    (an existing page, a folder that passes the start-file test) waits in a
    first-in first-out queue, and is read when its turn comes;
  * a page's references are still taken up in the order of the page, each
    by the same node-making step: a link from the budget, the node made
    under the referrer at its level + 1, the repeat test against the
    accepted paths, acceptance, the existence and start-file tests;
  * so nodes are made level by level, and the node accepted for a path is
    its occurrence nearest to the start page; later ones are repeats;
  * reading is what model.Scan.read_page and explore_folder do (the page's
    path lower-cased in place, the site map skipped, the page opened and
    counted), done when the node's turn comes, not when it is accepted;
  * the budget is the same: once it refuses a link, no further node is made
    and no further page or folder is read; a page left waiting then still
    carries its file's size, where reading it would have given one (an
    existing regular file inside the root, not the site map);
  * when the scan ends, the ids the scan used are given again, the same
    consecutive range from the root's, in the pre-order of the tree: a node,
    then the subtrees of its children in the order they were made.
"""

import collections
import os
import stat

import model


class ShortestPathScan(model.Scan):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        # Children of each node in the order they were made, by node object.
        self.children = collections.defaultdict(list)
        self.root_node = None

    def make_child(self, parent, text):
        """Makes the node of one reference under `parent`; returns it when it
        is to be read in its turn, else None."""
        if not self.take_link():
            self.limit_hit = True
            return None
        child = self.make_node(text, parent.dir, parent.level + 1)
        self.children[id(parent)].append(child)
        if child.path in self._accepted:
            child.kind = model.KIND_REPEAT
            return None
        self._accept(child)
        if not self.disk.exists(child.path):
            return None
        if child.kind == model.KIND_FOLDER and self.look_for_file:
            folder = child.path if child.path.endswith(b"/") else child.path + b"/"
            if not self.disk.exists(folder + self.start_name):
                return None
        return child

    def read(self, node):
        """The references of a node whose turn has come, or None."""
        if node.kind == model.KIND_FOLDER:
            return self.explore_folder(node)
        return self.read_page(node)

    def run(self):
        sf = self.start_file
        cut = sf.rfind(b"/")
        link = sf if cut <= 0 else sf[cut + 1:]
        if not self.take_link():
            return False
        root = self.make_node(link, self.root, 0)
        self.root_node = root
        self._accept(root)
        if root.kind == model.KIND_FOLDER:
            refs = self.explore_folder(root)
        else:
            if not self.disk.exists(root.path):
                self.open_failed = True
                self.report(b"Invalid Open: " + root.path)
            refs = self.read_page(root)
        waiting = collections.deque()
        node = root
        while True:
            for text in refs or ():
                child = self.make_child(node, text)
                if self.limit_hit:
                    for unread in waiting:
                        self.size_unread(unread)
                    self.renumber()
                    return True
                if child is not None:
                    waiting.append(child)
            if not waiting:
                break
            node = waiting.popleft()
            refs = self.read(node)
        self.renumber()
        return True

    def size_unread(self, node):
        """The size a waiting page's reading would have given it."""
        if (node.kind != model.KIND_HTML or b"sitemap.html" in node.path
                or len(node.path) >= model.PATH_LIMIT or self.outside_root(node.path)):
            return
        try:
            st = os.stat(self.disk.on_disk(node.path))
        except (OSError, ValueError):
            return
        if stat.S_ISREG(st.st_mode):
            node.size = min(st.st_size, 2**31 - 1)

    def renumber(self):
        """Gives the ids again in pre-order, and lists the nodes so."""
        first = self.root_node.id
        order = []
        stack = [self.root_node]
        while stack:
            n = stack.pop()
            order.append(n)
            stack.extend(reversed(self.children.get(id(n), ())))
        for i, n in enumerate(order):
            n.id = first + i
        self.nodes = order
