// Fuzz target: kcluster, kmedoids and getclustermedoids. Cluster counts may be out of range,
// npass of every small value (negative and 0 with the caller's partition, valid or not), every
// method and metric letter, distance matrices made of any doubles. Checks the documented
// signals (nfound 0 for bad counts or a bad starting partition, with nothing written; nothing
// written by getclustermedoids for a number out of range) and what every result promises:
// cluster numbers in range, no empty cluster after random starts, every item named by a medoid
// of its own cluster.
#include <algorithm>
#include <iterator>
#include <set>

#include "input.h"

namespace {

// Cluster numbers for nitems items, mostly in 0 .. nclusters-1; valid tells whether all are,
// filled whether every cluster has a member.
struct Partition {
  std::vector<int> ids;
  bool valid = true, filled = false;
  Partition(fuzz::Input& in, int nitems, int nclusters) : ids(nitems) {
    const int top = nclusters >= 1 && nclusters <= 16 ? nclusters : 1;
    std::vector<bool> used(top, false);
    for (int& id : ids) {
      id = in.range(0, 15) == 0 ? in.count(-1, top) : in.range(0, top - 1);
      valid = valid && id >= 0 && id < nclusters;
      if (id >= 0 && id < top) used[id] = true;
    }
    filled = nclusters == top;
    for (bool u : used) filled = filled && u;
  }
};

// A small npass, or now and then an extreme one; a huge count is skipped, as it is only slow.
bool draw_npass(fuzz::Input& in, int& npass) {
  npass = in.count(-2, 4);
  return npass <= 4;
}

void kmeans(fuzz::Input& in) {
  fuzz::Data d(in, 8, 6);
  const int nitems = d.nitems();
  const int nclusters = in.count(-1, nitems + 1);
  int npass;
  if (!draw_npass(in, npass)) return;
  const char method = in.letter("am");
  const char metric = in.letter(fuzz::kMetrics);
  Partition start(in, nitems, nclusters);

  std::vector<int> ids = start.ids;
  double error = -12345.0;
  int nfound = -12345;
  kcluster(nclusters, d.nrows, d.ncols, d.data(), d.mask(), d.weight.data(), d.transpose, npass,
           method, metric, ids.data(), &error, &nfound);
  const bool refused = nclusters < 1 || nclusters > nitems || (npass == 0 && !start.valid);
  if (refused) {
    fuzz::require(nfound == 0 && ids == start.ids && error == -12345.0);
    return;
  }
  fuzz::require(nfound >= 1 && nfound <= std::max(npass, 1));
  std::vector<int> size(nclusters, 0);
  for (int id : ids) {
    fuzz::require(id >= 0 && id < nclusters);
    size[id]++;
  }
  if (npass != 0)
    for (int s : size) fuzz::require(s > 0);
}

void kmedoid(fuzz::Input& in) {
  const int nitems = in.range(0, 9);
  fuzz::Triangle matrix(in, nitems);
  const int nclusters = in.count(-1, nitems + 1);
  int npass;
  if (!draw_npass(in, npass)) return;
  Partition start(in, nitems, nclusters);

  // The caller's partition as it is: a number out of range leaves both arrays and their guard
  // entries as they were. (Arrays for an extreme nclusters would only be large.)
  if (nclusters <= 64) {
    const std::size_t room = static_cast<std::size_t>(std::max(nclusters, 0)) + 2;
    std::vector<int> guardedmedoids(room, -4);
    std::vector<double> guardedcosts(room, -4.0);
    getclustermedoids(nclusters, nitems, matrix.get(), start.ids.data(),
                      guardedmedoids.data() + 1, guardedcosts.data() + 1);
    fuzz::require(guardedmedoids.front() == -4 && guardedmedoids.back() == -4 &&
                  guardedcosts.front() == -4.0 && guardedcosts.back() == -4.0);
    if (!start.valid)
      fuzz::require(guardedmedoids == std::vector<int>(room, -4) &&
                    guardedcosts == std::vector<double>(room, -4.0));
  }

  std::vector<int> ids = start.ids;
  double error = -12345.0;
  int nfound = -12345;
  kmedoids(nclusters, nitems, matrix.get(), npass, ids.data(), &error, &nfound);
  const bool refused = nclusters < 1 || nclusters > nitems ||
                       (npass == 0 && !(start.valid && start.filled));
  if (refused) {
    fuzz::require(nfound == 0 && ids == start.ids && error == -12345.0);
    return;
  }
  fuzz::require(nfound >= 1 && nfound <= std::max(npass, 1));
  std::set<int> medoids;
  for (int id : ids) {
    fuzz::require(id >= 0 && id < nitems && ids[id] == id);
    medoids.insert(id);
  }
  fuzz::require(static_cast<int>(medoids.size()) <= nclusters);

  // The medoids of the partition found: each cluster's medoid is one of its members, and a
  // cluster without members keeps the caller's entry.
  std::vector<int> clusterid(nitems);
  for (int i = 0; i < nitems; i++)
    clusterid[i] = static_cast<int>(std::distance(medoids.begin(), medoids.find(ids[i])));
  const int ngiven = in.range(static_cast<int>(medoids.size()), nclusters);
  std::vector<int> centres(ngiven, -3);
  std::vector<double> costs(ngiven, -3.0);
  getclustermedoids(ngiven, nitems, matrix.get(), clusterid.data(), centres.data(), costs.data());
  for (int c = 0; c < ngiven; c++) {
    if (c < static_cast<int>(medoids.size()))
      fuzz::require(centres[c] >= 0 && centres[c] < nitems && clusterid[centres[c]] == c);
    else
      fuzz::require(centres[c] == -3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  if (in.flag())
    kmeans(in);
  else
    kmedoid(in);
  return 0;
}
