# Draws the frames of the animated wait cursor "WORKING" (a strip of square frames, left
# to right) into working.xpm. Run it again after changing the drawing; the XPM is kept in git.

import math
N=8; S=48
cols={'.':'None','o':'#E17100','x':'#FFBA8C','k':'#4C4C4C'}
rows=[]
for y in range(S):
    line=[]
    for f in range(N):
        for x in range(S):
            dx=x+0.5-S/2; dy=y+0.5-S/2; r=math.hypot(dx,dy)
            c='.'
            if r<=S/2-1 and r>=S/2-4: c='k'
            elif r<S/2-5 and r>=S/2-13:
                a=(math.degrees(math.atan2(dy,dx))+360)%360
                seg=int(a//45)
                if seg==f: c='o'
                elif seg==(f-1)%N: c='x'
            line.append(c)
    rows.append(''.join(line))
out=['/* XPM */','static const char *working[] = {','"%d %d %d 1",'%(N*S,S,len(cols))]
for k,v in cols.items(): out.append('"%s c %s",'%(k,v))
for i,r in enumerate(rows): out.append('"%s"%s'%(r, ',' if i<S-1 else ''))
out.append('};')
open(__import__('os').path.join(__import__('os').path.dirname(__file__),'working.xpm'),'w').write('\n'.join(out)+'\n')
