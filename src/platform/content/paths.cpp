// A scene's paths and nodes, and an object's ride along one of them.
#include "platform/content/parser.h"

namespace sv {

using content::found;
using content::member;
using content::suggest;

// Reads "paths" before "nodes", because connections are checked against the paths already read. It
// has to run before the scene's objects, whose "path" key needs network_. A scene with neither
// list still gets an empty network, which is how pathComponent tells it from a template.
void Content::Parser::paths(const json& doc) {
  auto net = std::make_shared<PathNetwork>();
  const Site top;
  if (const json* list = member(doc, "paths")) {
    if (!list->is_array()) expected(*list, top, "paths", "list of paths");
    for (const json& pj : *list) {
      reading(pj);
      // Messages count paths from 1 until the name is known: the first one without a name is "path
      // #1".
      Site s{"path #" + std::to_string(net->paths.size() + 1), ""};
      if (!pj.is_object()) expected(pj, s, "", "path ({\"name\": ..., \"points\": [...]})");
      const json* nameNode = member(pj, "name");
      if (!nameNode) refuse(line(pj), s, "", "path without a \"name\"");
      const std::string name = text(*nameNode, s, "name");
      s.object = "path '" + name + "'";
      // Connections and "follow" find a path by name alone, so a second one of the same name could
      // not be told apart.
      if (net->find(name)) refuse(line(*nameNode), s, "name", "a second path of this name");
      std::vector<Vec2> points;
      bool closed = false;
      std::vector<PathEvent> events;
      for (auto it = pj.begin(); it != pj.end(); ++it) {
        const std::string& k = it.key();
        const json& x = it.value();
        reading(x);
        if (k == "name") continue;
        if (k == "points") {
          if (!x.is_array() || x.size() < 2) expected(x, s, k, "list of two or more [x, y]");
          for (const json& e : x) points.push_back(vec2(e, s, k));
        } else if (k == "closed") {
          closed = boolean(x, s, k);
        } else if (k == "events") {
          if (!x.is_array()) expected(x, s, k, "list of {\"at\": fraction, \"op\": ...}");
          for (const json& e : x) events.push_back(pathEvent(e, s));
        } else {
          unknownKey(x, s, k, {"name", "points", "closed", "events"});
        }
      }
      // Catches a path with no "points" key at all; a list that is too short was already refused
      // inside the loop.
      if (points.size() < 2) refuse(line(pj), s, "points", "a path needs two or more points");
      net->paths.emplace_back(name, std::move(points), closed, std::move(events));
    }
  }
  if (const json* list = member(doc, "nodes")) {
    if (!list->is_array()) expected(*list, top, "nodes", "list of nodes");
    for (const json& nj : *list) {
      reading(nj);
      Site s{"node #" + std::to_string(net->nodes.size() + 1), ""};
      if (!nj.is_object()) expected(nj, s, "", "node ({\"name\": ..., \"connections\": [...]})");
      PathNode node;
      // This pass settles the name and rejects unknown keys. Connections wait until after it, so
      // that their messages can name the node whatever the order of the keys.
      for (auto it = nj.begin(); it != nj.end(); ++it) {
        if (it.key() == "name") {
          node.name = text(it.value(), s, it.key());
          s.object = "node '" + node.name + "'";
        } else if (it.key() != "connections") {
          unknownKey(it.value(), s, it.key(), {"name", "connections"});
        }
      }
      const json* conns = member(nj, "connections");
      // One test covers a missing, mistyped or empty list. The line is that of the value if there
      // is one, otherwise that of the node.
      if (!conns || !conns->is_array() || conns->empty())
        refuse(line(conns ? *conns : nj), s, "connections",
               "a node needs a list of one or more {\"path\": ..., \"point\": index}");
      // Passes the local net, since network_ is not set until the end.
      for (const json& c : *conns) node.connections.push_back(connection(c, s, *net));
      net->nodes.push_back(std::move(node));
    }
  }
  // Published only when everything has been read, so a refusal on the way never leaves a partial
  // network behind.
  network_ = std::move(net);
}

// "at" may be left out and then keeps the default of PathEvent, but "op" is required. The
// operation is checked against all registered behaviour types, not against a particular object.
PathEvent Content::Parser::pathEvent(const json& e, const Site& s) {
  reading(e);
  if (!e.is_object()) expected(e, s, "events", "{\"at\": fraction, \"op\": ...}");
  PathEvent ev;
  bool haveOp = false;
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const json& x = it.value();
    reading(x);
    if (k == "at") {
      ev.at = number(x, s, k);
      // Both ends count: 0 and 1 pass, 1.5 is refused.
      if (ev.at < 0 || ev.at > 1) refuse(line(x), s, k, "a fraction from 0 to 1, " + found(x));
    } else if (k == "op") {
      ev.op = text(x, s, k);
      haveOp = true;
      checkOperation(x, s, k, ev.op);
    } else {
      unknownKey(x, s, k, {"at", "op"});
    }
  }
  if (!haveOp) refuse(line(e), s, "events", "an event without an \"op\"");
  return ev;
}

NodeConnection Content::Parser::connection(const json& c, const Site& s, const PathNetwork& net) {
  reading(c);
  if (!c.is_object()) expected(c, s, "connections", "{\"path\": ..., \"point\": index}");
  NodeConnection k;
  const json* pathNode = member(c, "path");
  const json* pointNode = member(c, "point");
  // Unknown keys are dealt with before missing ones, so a misspelt "pont" is reported as such and
  // not as a missing "point".
  for (auto it = c.begin(); it != c.end(); ++it)
    if (it.key() != "path" && it.key() != "point")
      unknownKey(it.value(), s, it.key(), {"path", "point"});
  if (!pathNode || !pointNode)
    refuse(line(c), s, "connections", "a connection needs a \"path\" and a \"point\"");
  k.path = text(*pathNode, s, "path");
  // Points into net.paths, which stays unchanged during this call.
  const Path* p = net.find(k.path);
  if (!p) {
    std::vector<std::string_view> names;
    for (const Path& q : net.paths) names.push_back(q.name());
    refuse(line(*pathNode), s, "path", "no path named '" + k.path + "'" + suggest(k.path, names));
  }
  k.point = integer(*pointNode, s, "point");
  // Converted to int so that the comparison below is signed. Indices start at 0: a path of four
  // points takes 0 to 3, and 4 is refused.
  const int n = static_cast<int>(p->points().size());
  if (k.point < 0 || k.point >= n)
    refuse(line(*pointNode), s, "point",
           "a point of path '" + k.path + "' from 0 to " + std::to_string(n - 1) + ", " +
               found(*pointNode));
  return k;
}

// An object's "path": {"follow": name, "speed", "clip": [from, to], "start", "backward"}.
PathFollow Content::Parser::pathComponent(const json& v, Site s) {
  // s is taken by value, so naming the component here does not leak into the caller's messages for
  // other keys.
  s.component = "path";
  if (!network_)
    refuse(line(v), s, "",
           "paths belong to a scene: give the path to the object in the scene, not to a template");
  if (!v.is_object()) expected(v, s, "", "object ({\"follow\": ..., ...})");
  PathFollow f;
  // Kept beside the name, because `follow` has a meaning only within this network.
  f.network = network_;
  // Looked for before the loop, which sees only the keys that are present and could not notice a
  // missing one.
  const json* follow = member(v, "follow");
  if (!follow) refuse(line(v), s, "", "missing \"follow\": the name of a path of the scene");
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& k = it.key();
    const json& x = it.value();
    reading(x);
    if (k == "follow") {
      f.follow = text(x, s, k);
      if (!network_->find(f.follow)) {
        std::vector<std::string_view> names;
        for (const Path& q : network_->paths) names.push_back(q.name());
        refuse(line(x), s, k, "no path named '" + f.follow + "'" + suggest(f.follow, names));
      }
    } else if (k == "speed") {
      f.speed = number(x, s, k);
    } else if (k == "clip") {
      const Vec2 c = vec2(x, s, k);
      // With from < to required, testing the lower bound of one and the upper bound of the other
      // covers both. [0.25, 0.75] passes; [0.5, 0.5] is refused as empty.
      if (c.x < 0 || c.y > 1 || c.x >= c.y)
        refuse(line(x), s, k, "[from, to] with 0 <= from < to <= 1, " + found(x));
      f.clipFrom = c.x;
      f.clipTo = c.y;
    } else if (k == "start") {
      f.start = number(x, s, k);
      if (f.start < 0 || f.start > 1) refuse(line(x), s, k, "a fraction from 0 to 1, " + found(x));
    } else if (k == "backward") {
      f.backward = boolean(x, s, k);
    } else {
      unknownKey(x, s, k, {"follow", "speed", "clip", "start", "backward"});
    }
  }
  return f;
}

}  // namespace sv
