function ok = check_released(txt, name)
% What a child Octave wrote must not hold heap.oct's word that it still
% held memory blocks once it had released every heap at its unload (often
% the child's exit, which nothing else in the child sees).
ok = check(isempty(strfind(txt, 'memory blocks were not released when heap.oct was unloaded')), ...
           [name ': heap.oct released every block'], txt(1:min(end, 400)));
end
