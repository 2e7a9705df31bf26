// clusterdistance: the distance between two groups of items by one of five rules: between their
// mean or median centroids ('a', 'm'), or the shortest, longest or average distance over all pairs
// of members ('s', 'x', 'v'). Every list entry is checked before the rule is looked at, so no rule
// ever reads an item outside the data.
#include <algorithm>
#include <cfloat>

#include "internal.h"
#include "threads.h"

namespace cluster {
namespace {

bool validitems(int n, const int items[], int nitems) {
  for (int i = 0; i < n; ++i)
    if (items[i] < 0 || items[i] >= nitems) return false;
  return true;
}

// The two centroids in a matrix oriented like the data: group g is row g (column g when
// transposed); a dimension that no member has gets value 0 and mask 0.
struct CentroidPair {
  int ndims, transpose;
  double** cdata;
  int** cmask;
  CentroidPair(int ndims, int transpose) : ndims(ndims), transpose(transpose) {
    if (!makedatamask(transpose ? ndims : 2, transpose ? 2 : ndims, &cdata, &cmask)) cdata = nullptr;
  }
  ~CentroidPair() {
    if (cdata) freedatamask(transpose ? ndims : 2, cdata, cmask);
  }
  CentroidPair(const CentroidPair&) = delete;
  CentroidPair& operator=(const CentroidPair&) = delete;
  double& value(int g, int k) const { return cell(cdata, g, k, transpose); }
  int& present(int g, int k) const { return cell(cmask, g, k, transpose); }
};

// Mean of the members' values per dimension, summed in list order.
void meancentroid(const CentroidPair& c, int g, int n, const int items[], double** data,
                  int** mask) {
  for (int k = 0; k < c.ndims; ++k) {
    c.value(g, k) = 0.0;
    c.present(g, k) = 0;
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < c.ndims; ++k) {
      if (cell(mask, items[i], k, c.transpose)) {
        c.value(g, k) += cell(data, items[i], k, c.transpose);
        c.present(g, k) += 1;
      }
    }
  }
  for (int k = 0; k < c.ndims; ++k) {
    const int count = c.present(g, k);
    if (count > 0) {
      c.value(g, k) /= count;
      c.present(g, k) = 1;
    }
  }
}

// Median of the members' values per dimension, gathered in list order into scratch (room for n).
void mediancentroid(const CentroidPair& c, int g, int n, const int items[], double** data,
                    int** mask, double scratch[]) {
  for (int k = 0; k < c.ndims; ++k) {
    int count = 0;
    for (int i = 0; i < n; ++i)
      if (cell(mask, items[i], k, c.transpose)) scratch[count++] = cell(data, items[i], k, c.transpose);
    c.value(g, k) = count > 0 ? median(count, scratch) : 0.0;
    c.present(g, k) = count > 0;
  }
}

// The pairs that one job of a team measures.
constexpr std::size_t kChunk = 4096;

// Calls visit(k, d) for the pairs k = first .. last-1 in turn, where pair k is items1[k /
// nitems2] with items2[k % nitems2] (items1 in list order and within each entry items2 in
// order) and d its distance.
template <class Pair, class Visit>
void forpairs(std::size_t first, std::size_t last, int nitems2, const int items1[],
              const int items2[], const Pair& pair, const Visit& visit) {
  std::size_t i = first / nitems2, j = first % nitems2;
  for (std::size_t k = first; k < last; ++k) {
    visit(k, pair(items1[i], items2[j]));
    if (++j == static_cast<std::size_t>(nitems2)) {
      j = 0;
      ++i;
    }
  }
}

// The sum of the distances of every pair, items1 in list order and within each entry items2 in
// order, added in that order. With many pairs the distances are measured on the team a block of
// kBlock pairs at a time, in chunks of kChunk pairs, into one of two buffers, while one thread
// adds up the block before from the other buffer: each job of the team is one chunk or that sum,
// and no job waits for another. When the buffers cannot be allocated (the rule reports no memory
// failure) each distance is added as it is measured, with the same result.
template <class Pair>
double sumpairs(int nitems1, int nitems2, const int items1[], const int items2[], int ndims,
                const Pair& pair) {
  constexpr std::size_t kBlock = std::size_t{1} << 18;
  const std::size_t npairs = static_cast<std::size_t>(nitems1) * nitems2;
  common::Team team(threadsforwork(static_cast<double>(npairs) * ndims));
  const std::size_t blocksize = std::min(npairs, kBlock);
  Scratch<double> buffers = scratchif<double>(team.size() > 1, 2 * blocksize);
  double sum = 0;
  if (!buffers) {
    forpairs(0, npairs, nitems2, items1, items2, pair, [&](std::size_t, double d) { sum += d; });
    return sum;
  }
  const std::size_t nblocks = (npairs + blocksize - 1) / blocksize;
  const auto size = [&](std::size_t block) {
    return std::min(blocksize, npairs - block * blocksize);
  };
  // Step r measures block r (while there is one) and adds up block r - 1 (from step 1 on).
  for (std::size_t r = 0; r <= nblocks; ++r) {
    const std::size_t nchunks = r < nblocks ? (size(r) + kChunk - 1) / kChunk : 0;
    double* const into = buffers.get() + (r % 2) * blocksize;
    const double* const from = buffers.get() + ((r + 1) % 2) * blocksize;
    team.run(1 + nchunks, 1, [&](std::size_t job, std::size_t) {
      if (job == 0) {
        double running = sum;
        for (std::size_t k = 0; r > 0 && k < size(r - 1); ++k) running += from[k];
        sum = running;
        return;
      }
      const std::size_t start = r * blocksize + (job - 1) * kChunk;
      forpairs(start, std::min(start + kChunk, r * blocksize + size(r)), nitems2, items1, items2,
               pair, [&](std::size_t k, double d) { into[k - r * blocksize] = d; });
    });
  }
  return sum;
}

// The value on which the scan "for every pair, items1 in list order and within each entry items2
// in order: if better(d, best), best = d", from best = start, ends. With many pairs, chunks of
// kChunk consecutive pairs are scanned on the team, each from start, and then the chunks' results
// in chunk order by the same scan. better is a strict order under which a NaN is never better,
// nor an equal value (equal under ==, so of zeros of both signs the first one met stays). So the
// plain scan ends on the first distance equal to the best of all (or on start when none is
// better than start); that distance is its own chunk's result, no earlier chunk's result is
// equal to it or better, and no later one is better: the scan of the results ends on the same
// bits, whatever thread scanned which chunk.
template <class Pair, class Better>
double extremepair(int nitems1, int nitems2, const int items1[], const int items2[], int ndims,
                   const Pair& pair, double start, const Better& better) {
  const std::size_t npairs = static_cast<std::size_t>(nitems1) * nitems2;
  const std::size_t nchunks = (npairs + kChunk - 1) / kChunk;
  common::Team team(threadsforwork(static_cast<double>(npairs) * ndims));
  Scratch<double> results = scratchif<double>(team.size() > 1, nchunks);
  // The scan of pairs first .. last-1 from start.
  const auto scan = [&](std::size_t first, std::size_t last) {
    double best = start;
    forpairs(first, last, nitems2, items1, items2, pair, [&](std::size_t, double d) {
      if (better(d, best)) best = d;
    });
    return best;
  };
  if (!results) return scan(0, npairs);
  team.run(nchunks, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c)
      results[c] = scan(c * kChunk, std::min(npairs, (c + 1) * kChunk));
  });
  double best = start;
  for (std::size_t c = 0; c < nchunks; ++c)
    if (better(results[c], best)) best = results[c];
  return best;
}

}  // namespace
}  // namespace cluster

double clusterdistance(int nrows, int ncols, double** data, int** mask,
                       const double weight[], int nitems1, int nitems2,
                       const int items1[], const int items2[], char dist, char method,
                       int transpose) {
  using namespace cluster;
  const int nitems = transpose ? ncols : nrows;
  const int ndims = transpose ? nrows : ncols;
  if (nitems1 < 1 || nitems2 < 1) return -1;
  if (!validitems(nitems1, items1, nitems) || !validitems(nitems2, items2, nitems)) return -1;
  const DistanceMeasure measure = setmetric(dist);
  const auto pair = [&](int item1, int item2) {
    return measure(ndims, data, data, mask, mask, weight, item1, item2, transpose);
  };

  switch (method) {
    case 'a':
    case 'm': {
      const CentroidPair c(ndims, transpose);
      if (!c.cdata) return -1;
      if (method == 'a') {
        meancentroid(c, 0, nitems1, items1, data, mask);
        meancentroid(c, 1, nitems2, items2, data, mask);
      } else {
        Scratch<double> scratch(std::max(nitems1, nitems2));
        if (!scratch) return -1;
        mediancentroid(c, 0, nitems1, items1, data, mask, scratch.get());
        mediancentroid(c, 1, nitems2, items2, data, mask, scratch.get());
      }
      return measure(ndims, c.cdata, c.cdata, c.cmask, c.cmask, weight, 0, 1, transpose);
    }
    case 's':
      return extremepair(nitems1, nitems2, items1, items2, ndims, pair, DBL_MAX,
                         [](double d, double shortest) { return shortest > d; });
    case 'x':
      return extremepair(nitems1, nitems2, items1, items2, ndims, pair, 0.0,
                         [](double d, double longest) { return d > longest; });
    case 'v':
      return sumpairs(nitems1, nitems2, items1, items2, ndims, pair) /
             (static_cast<double>(nitems1) * nitems2);
    default:
      return -2;
  }
}
