SET TERM ^ ;
CREATE PROCEDURE P AS BEGIN /* a ; b */ EXIT; END^
SET TERM ; ^
-- a comment ; here
INSERT INTO T VALUES ('it''s; #updname#', "Q;");
COMMIT;
