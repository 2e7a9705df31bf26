% [fronts, frontsizes] = frontrank_reference(objectives): non-dominated sorting written plainly,
% with a list of dominated candidates per candidate, to compare the plug-in with.
function [fronts, frontsizes] = frontrank_reference(objectives)
  [m, n] = size(objectives);
  count = zeros(1, n);
  dominated = cell(1, n);
  for i = 1:n
    for k = [1:i-1, i+1:n]
      ge = sum(objectives(:, k) >= objectives(:, i));
      le = sum(objectives(:, k) <= objectives(:, i));
      if (ge == m && le < m)
        dominated{i}(end + 1) = k;
      elseif (le == m && ge < m)
        count(i) += 1;
      end
    end
  end
  fronts = -ones(n, n);
  frontsizes = zeros(n, 1);
  if (n == 0)
    return;
  end
  front = find(count == 0);
  f = 1;
  while (! isempty(front))
    fronts(1:numel(front), f) = front - 1;
    frontsizes(f) = numel(front);
    if (numel(front) == n || f == n)
      break;
    end
    next = [];
    for g = front
      for h = dominated{g}
        count(h) -= 1;
        if (count(h) == 0)
          next(end + 1) = h;
        end
      end
    end
    front = next;
    f += 1;
  end
end
